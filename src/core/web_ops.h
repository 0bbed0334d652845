// The tab and web-view operations the core calls, in one place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "state/app_state.h"

namespace lumarind::core_web {

void select_tab(Browser& browser, std::size_t index);
void close_tab(Browser& browser, std::size_t index);
void new_tab(Browser& browser);
void open_address(Browser& browser, std::string_view address);
void navigate(Browser& browser, std::string_view address, TabKind kind);
void open_kova(Browser& browser, std::string_view address);
void sync_tabs(Browser& browser);
void layout_web_views(Browser& browser);
std::string current_address(const Tab& tab);
void focus_web_view(WebView& web_view);

}  // namespace lumarind::core_web
