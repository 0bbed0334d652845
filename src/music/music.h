// The music player: one local MP3 or WAV file at a time, played by the
// system's media device through MCI command strings under one alias. The
// player keeps only the track's name, length, last position and whether it
// was playing, in AppState; the device does the decoding and output.
//
// Every function here runs on the user-interface thread without holding
// AppState: the media commands and the file dialog are platform calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/time.h"
#include "state/app_state.h"
#include "state/notices.h"

namespace lumarind {

inline constexpr std::string_view music_alias = "lumarindTrack";

// The poll interval of the main loop while the Music panel is open.
inline constexpr Duration music_poll_interval = std::chrono::milliseconds(200);

// An optional "+" and one or more decimal digits, nothing else, at most
// 4,294,967,295.
std::optional<std::uint32_t> parse_ms(std::string_view text);

// The file chosen for playing: its MCI device type and file name.
struct TrackFile {
  std::string device_type;  // "mpegvideo" or "waveaudio"
  std::string name;         // the last path component
};

// Checks a chosen path (UTF-8): a local absolute path with no quotation mark
// or control character, ending in ".mp3" or ".wav" in any letter case. On
// refusal, the notice to show.
struct TrackCheck {
  std::optional<TrackFile> file;
  std::string_view refusal;  // empty when accepted
};
TrackCheck check_track_path(std::string_view path);

// The command that opens `path` (already checked) under the alias.
std::string music_open_command(std::string_view path, std::string_view device_type);

// ChooseTrack: asks for a file, then closes the old device and opens,
// measures and plays the new one; failures become notices.
void music_choose(Media& media, FilePicker& picker, const Clock& clock);
void music_choose(Platform& platform);

// PlayPause: pauses a playing track; otherwise plays on from the position, or
// from the start when at the start or within 100 ms of the end.
void music_toggle(Media& media, const Clock& clock);
void music_toggle(Platform& platform);

// SeekTrack: moves by `seconds` from the last polled position, clamped to the
// track; a playing track keeps playing.
void music_seek(Media& media, std::int32_t seconds);
void music_seek(Platform& platform, std::int32_t seconds);

// Reads the position and the mode into AppState.
void music_poll(Media& media);

// The tick's share: when more than 200 whole milliseconds have passed since
// the last poll, the Music panel is open and a track is loaded, records `now`
// and polls. True when it polled (the panel needs a repaint).
bool music_tick(Browser& browser, Instant now);

// At exit: closes the device when a track is loaded.
void music_shutdown(Media& media);

}  // namespace lumarind
