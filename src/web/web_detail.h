// Shared between the web module's own files: how it raises notices.
#pragma once

#include <string_view>

#include "state/app_state.h"
#include "state/notices.h"

namespace lumarind::web_detail {

inline constexpr std::string_view creation_failed_prefix = "Lumarind could not load WebView2: ";

// Shows `text` as the notice from the platform clock's current reading.
void raise_notice(Browser& browser, std::string_view text);

}  // namespace lumarind::web_detail
