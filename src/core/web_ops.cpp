/*
 * Gives the core's tab and web-view calls something to link to: the operations do nothing, except
 * that current_address returns the stored address and focus_web_view passes the focus on.
 */
#include "core/web_ops.h"

// Placeholders until the tab module is linked in.
namespace lumarind::core_web {

void select_tab(Browser&, std::size_t) {}
void close_tab(Browser&, std::size_t) {}
void new_tab(Browser&) {}
void open_address(Browser&, std::string_view) {}
void navigate(Browser&, std::string_view, TabKind) {}
void open_kova(Browser&, std::string_view) {}
void sync_tabs(Browser&) {}
void layout_web_views(Browser&) {}
std::string current_address(const Tab& tab) { return tab.address; }
void focus_web_view(WebView& web_view) { web_view.move_focus(); }

}  // namespace lumarind::core_web
