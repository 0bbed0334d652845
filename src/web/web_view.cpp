// Web-view creation with its isolation settings, loading, and the handlers
// every web view carries.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "config/build_settings.h"
#include "input/input.h"
#include "state/notices.h"
#include "utf8/utf8.h"
#include "web/web.h"

namespace lumarind {

namespace {

constexpr std::string_view creation_failed_prefix = "Lumarind could not load WebView2: ";

bool is_dropped_from_title(char32_t c) {
  return utf8::is_control(c) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Isolation: the settings object, then messages, host objects and developer
// tools switched off, stopping at the first failure.
bool isolate(WebView& web_view) {
  return web_view.open_settings() && web_view.set_web_messages_enabled(false) &&
         web_view.set_host_objects_allowed(false) && web_view.set_dev_tools_enabled(false);
}

}  // namespace

std::string sanitize_title(std::string_view title) {
  std::string out;
  out.reserve(std::min(title.size(), max_title_characters * 4));
  std::size_t kept = 0;
  for (std::size_t pos = 0; pos < title.size() && kept < max_title_characters;) {
    const utf8::Decoded decoded = utf8::decode_at(title, pos);
    pos += decoded.length;
    const char32_t c = decoded.valid ? decoded.code_point : utf8::replacement_character;
    if (is_dropped_from_title(c)) continue;
    utf8::append(out, c);
    ++kept;
  }
  return out;
}

PixelRect initial_web_view_bounds(const Window& window, float top) {
  return web_view_bounds(window, top);
}

bool on_navigation_starting(TabKind kind, std::string_view uri) {
  return allowed_for_kind(uri, kind);
}

void on_load_state_changed(Window& window) { window.post(MSG_WEBVIEW_CHANGED, 0); }

void on_title_changed(Window& window, std::string& title_cell, std::string_view title) {
  title_cell = sanitize_title(title);
  window.post(MSG_WEBVIEW_CHANGED, 0);
}

bool on_new_window_requested(std::string_view) { return true; }

bool on_download_starting(std::string_view) { return true; }

void on_accelerator_key(Window& window, const AcceleratorKeyMap& keys, const AcceleratorKey& key) {
  if (!key.key_down || !keys) return;
  // Only a reported Alt is passed on; otherwise the map reads the keyboard.
  const std::optional<bool> alt =
      key.menu_key_down.value_or(false) ? std::optional<bool>(true) : std::nullopt;
  const std::optional<Command> command = keys(key.key, alt);
  if (!command || command->is_none()) return;
  if (!key.mark_handled || !key.mark_handled()) return;
  queue_command(window, *command);
}

WebViewEvents make_web_view_events(Window& window, TabKind kind,
                                   std::shared_ptr<std::string> title_cell) {
  Window* target = &window;
  WebViewEvents events;
  events.navigation_starting = [kind](std::string_view uri) {
    return on_navigation_starting(kind, uri);
  };
  events.load_state_changed = [target] { on_load_state_changed(*target); };
  events.title_changed = [target, cell = std::move(title_cell)](std::string_view title) {
    if (cell) on_title_changed(*target, *cell, title);
  };
  events.new_window_requested = [](std::string_view uri) { return on_new_window_requested(uri); };
  events.download_starting = [](std::string_view uri) { return on_download_starting(uri); };
  return events;
}

bool load_address(WebView& web_view, std::string_view address) {
  return web_view.navigate(address);
}

void focus_web_view(WebView& web_view) { web_view.move_focus(); }

std::unique_ptr<WebView> create_web_view(Browser& browser, TabKind kind,
                                         std::shared_ptr<std::string> title_cell,
                                         std::string_view address) {
  Window& window = browser.hwnd;

  WebViewOptions options;
  options.user_data_folder = browser.web_contexts[static_cast<std::size_t>(kind)].user_data_folder;
  options.browser_arguments = std::string(web_view_arguments);
  options.bounds = initial_web_view_bounds(window, content_top());
  options.visible = true;
  options.background = chrome_background;
  options.dev_tools = false;

  WebViewCreation creation = browser.platform.web_views().create(
      options, make_web_view_events(window, kind, std::move(title_cell)));
  if (!creation.web_view) {
    const std::string text = std::string(creation_failed_prefix) + creation.error;
    window.show_error(text, config::program_name);
    return nullptr;
  }
  std::unique_ptr<WebView> web_view = std::move(creation.web_view);

  if (!isolate(*web_view)) {
    web_view.reset();
    show_notice(browser, notices::isolation_failed);
    return nullptr;
  }

  // The page keeps its keys when the handler cannot be added.
  web_view->add_accelerator_handler(
      [target = &window, keys = browser.accelerator_keys](const AcceleratorKey& key) {
        on_accelerator_key(*target, keys, key);
      });

  if (!load_address(*web_view, address)) {
    web_view.reset();
    show_notice(browser, notices::new_view_load_failed);
    return nullptr;
  }
  return web_view;
}

}  // namespace lumarind
