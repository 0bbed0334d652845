// Shared between the web module's own files: its notice texts and the way it
// raises them.
#pragma once

#include <string_view>

#include "state/app_state.h"

namespace lumarind::web_detail {

inline constexpr std::string_view address_not_allowed_notice =
    "Use an HTTPS address without credentials.";
inline constexpr std::string_view load_failed_notice = "Unable to open this address.";
inline constexpr std::string_view new_view_load_failed_notice = "Could not load this address.";
inline constexpr std::string_view isolation_failed_notice =
    "Browser isolation could not be enabled.";
inline constexpr std::string_view creation_failed_prefix = "Lumarind could not load WebView2: ";

// Shows `text` as the notice from the platform clock's current reading.
void raise_notice(Browser& browser, std::string_view text);

}  // namespace lumarind::web_detail
