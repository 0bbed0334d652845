// The fixed texts of the browser's notices, in one place for every module
// that raises them.
#pragma once

#include <string_view>

#include "bookmarks/bookmarks.h"
#include "config/build_settings.h"

namespace lumarind {

// Every fixed text the browser shows as a notice. The import count and the
// system's read-failure description are made where they arise.
namespace notices {
inline constexpr std::string_view save_failed = "Could not save your changes.";
inline constexpr std::string_view bookmarks_save_failed = "Could not save bookmarks.";
inline constexpr std::string_view bookmark_saved = "Bookmark saved";
inline constexpr std::string_view bookmark_removed = "Bookmark removed";
inline constexpr std::string_view bookmark_refused = "Could not bookmark this address.";
inline constexpr std::string_view bad_typed_address = "Enter a search or a valid HTTPS address.";
inline constexpr std::string_view address_not_allowed = "Use an HTTPS address without credentials.";
inline constexpr std::string_view isolation_failed = "Browser isolation could not be enabled.";
inline constexpr std::string_view new_view_load_failed = "Could not load this address.";
inline constexpr std::string_view load_failed = "Unable to open this address.";
inline constexpr std::string_view shortcut_refused = "Enter a name and a valid HTTPS address.";
inline constexpr std::string_view shortcuts_full = "Remove a shortcut before adding another.";
inline constexpr std::string_view note_saved = "Note saved";
// The system's VPN settings, as the appearance panel's row names them.
inline constexpr std::string_view vpn_settings_label =
    config::for_windows ? "Windows VPN settings" : "VPN settings";
inline constexpr std::string_view vpn_settings_failed =
    config::for_windows ? "Could not open Windows VPN settings." : "Could not open the VPN settings.";
inline constexpr std::string_view export_too_large = export_too_large_text;
inline constexpr std::string_view export_not_recognized = export_not_recognized_text;
inline constexpr std::string_view choose_local_file = "Choose a local file.";
inline constexpr std::string_view choose_audio_file = "Choose an MP3 or WAV file.";
inline constexpr std::string_view cannot_play_file = "Windows could not play this file.";
inline constexpr std::string_view playback_not_started = "Playback could not start.";
inline constexpr std::string_view playback_unavailable = "Playback unavailable.";
}  // namespace notices

}  // namespace lumarind
