// Web-view creation with its isolation settings, loading, and the handlers
// every web view carries.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "config/build_settings.h"
#include "dialog/palette.h"
#include "html/escape.h"
#include "input/input.h"
#include "state/notices.h"
#include "url/url.h"
#include "utf8/utf8.h"
#include "web/web.h"

namespace lumarind {

namespace {

// The start of the message box's text when no web view can be made: on
// Windows the missing WebView2 runtime; elsewhere the web engine, whose reason
// follows (a module not found, a web data folder that cannot be made).
constexpr std::string_view creation_failed_prefix =
    config::for_windows ? "Lumarind could not load WebView2: "
                        : "Lumarind could not start its web engine: ";

// Controls have no place in a one-line label. The two ranges are the bidirectional embeddings and
// overrides (U+202A to U+202E) and the isolates (U+2066 to U+2069), which could reorder the text
// drawn beside the title.
bool is_dropped_from_title(char32_t c) {
  return utf8::is_control(c) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Isolation: the settings object, then messages, host objects and developer
// tools switched off, stopping at the first failure.
bool isolate(WebView& web_view) {
  // The order matters: && runs left to right, so the three switches are reached only once the
  // settings are open. The result does not say which step failed; create_web_view discards the
  // view on false, so no page is loaded into a half-configured one.
  return web_view.open_settings() && web_view.set_web_messages_enabled(false) &&
         web_view.set_host_objects_allowed(false) && web_view.set_dev_tools_enabled(false);
}

// What a failure page says: a heading and why, in plain words, where {host}
// stands for the site's host.
struct FailureWords {
  // Escaped and shown as it stands: a {host} mark here would appear literally.
  std::string_view heading;
  // Goes through with_host, which copies everything but the mark unescaped, so this text must
  // already be valid HTML.
  std::string_view reason;
};

// Both views point at string literals, so the result may outlive the call. The switch has no
// default, which lets a compiler warn when a new kind has no words.
FailureWords words_for(PageFailureKind kind) {
  switch (kind) {
    case PageFailureKind::NoSuchHost:
      return {"This site can\u2019t be found.",
              "No server answers to the name {host}. Check the address for a typing mistake."};
    case PageFailureKind::Refused:
      return {"This site refused to connect.",
              "The server at {host} did not accept the connection. It may be down or not "
              "started yet."};
    case PageFailureKind::Reset:
      return {"The connection was interrupted.",
              "The connection to {host} broke off before the page arrived."};
    case PageFailureKind::TimedOut:
      return {"This site took too long to answer.",
              "{host} did not answer in time. It may be busy, or the network may be slow."};
    case PageFailureKind::Insecure:
      return {"This connection is not secure.",
              "The certificate of {host} cannot be trusted, or no secure connection to it "
              "could be made, so the page was not opened."};
    // Shares the general words after the switch.
    case PageFailureKind::Network:
      break;
    // Has no {host} mark, so with_host returns this reason unchanged.
    case PageFailureKind::ProcessEnded:
      return {"This page stopped working.",
              "The part of the browser that showed it ended unexpectedly."};
  }
  return {"This page could not be loaded.",
          "The network failed while the page was coming from {host}."};
}

// Text for HTML content and attribute values. The address comes from outside.
std::string escape_html(std::string_view text) { return html::escape(utf8::to_valid(text)); }

// Writes the low 24 bits as a CSS hex colour: 0x0A0B0C gives #0a0b0c. Without the zero padding, a
// colour with a small first component would come out too short.
std::string css_colour(Colour colour) {
  // Exactly the hash sign, six digits and the terminating zero. The mask below keeps the number to
  // six digits, so nothing is cut off.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colour & 0xFFFFFF));
  return text;
}

// The host an address names, or the whole address when it names none.
std::string host_or_address(std::string_view address) {
  const std::optional<url::Url> parsed = url::parse(address);
  // The name is copied into a string of its own, since parsed ends with this function.
  if (parsed && !parsed->hostname().empty()) return std::string(parsed->hostname());
  return std::string(address);
}

// Replaces each {host} mark with the escaped host in a strong element. The host may come from a
// failing address, so it is escaped here; the surrounding text is not.
std::string with_host(std::string_view text, std::string_view host) {
  std::string out;
  constexpr std::string_view mark = "{host}";
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(mark, at);
    // With no mark left, found is npos and the count is larger than what remains; substr clamps
    // it, so this also copies the tail.
    out += text.substr(at, found - at);
    if (found == std::string_view::npos) return out;
    out += "<strong>";
    out += escape_html(host);
    out += "</strong>";
    // The search goes on in text, not in out, so a host that itself contains {host} is not
    // expanded again.
    at = found + mark.size();
  }
}

}  // namespace

// Builds the whole page as one string. The same failure.uri gives the host in the sentence and the
// address below it, so a caller must pass the address in the form the user may see, as
// on_page_failed does.
std::string failure_page(const PageFailure& failure) {
  const FailureWords words = words_for(failure.kind);
  const std::string host = host_or_address(failure.uri);
  std::string page;
  page.reserve(2048);
  // Nothing may load or run in it: it stands in the failing address's origin.
  page +=
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\"><meta name=\"color-scheme\" content=\"dark\"><style>";
  // The styles are inline because the policy above admits no other source.
  page += "html{background:" + css_colour(palette::top_bar) +
          ";color:" + css_colour(palette::text) + ";font:16px/1.5 system-ui,sans-serif}";
  page += "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center}";
  page += "main{box-sizing:border-box;max-width:36em;margin:2em;padding:1.75em 2em;background:" +
          css_colour(palette::card_fill) + ";border:1px solid " + css_colour(palette::card_border) +
          ";border-radius:14px}";
  page += "h1{margin:0 0 .6em;font-size:1.45em;font-weight:600}";
  page += "p{margin:.6em 0;color:" + css_colour(palette::muted_text) + "}";
  page += "strong{color:" + css_colour(palette::text) + ";font-weight:600}";
  // An address can be long and without spaces; overflow-wrap lets it break anywhere instead of
  // widening the card.
  page += ".address{padding:.45em .75em;border-radius:8px;overflow-wrap:anywhere;color:" +
          css_colour(palette::address_bar_text) + ";background:" + css_colour(palette::row_fill) +
          ";border:1px solid " + css_colour(palette::row_border) + "}";
  page += "</style></head><body><main><h1>";
  page += escape_html(words.heading);
  page += "</h1><p>";
  page += with_host(words.reason, host);
  page += "</p><p class=\"address\">";
  page += escape_html(failure.uri);
  page += "</p><p>Reload tries the page again.</p></main></body></html>";
  return page;
}

// Converts the address before the page is built, so neither the host nor the address line is taken
// from the raw one.
std::string on_page_failed(TabKind kind, const PageFailure& failure) {
  return failure_page({failure.kind, shown_address(kind, failure.uri)});
}

// Keeps at most max_title_characters code points, not bytes. Malformed input becomes the
// replacement character and counts; dropped characters do not. The letter A, a bell, a stray 0xFF
// byte and B give three characters: A, U+FFFD and B.
std::string sanitize_title(std::string_view title) {
  std::string out;
  // UTF-8 takes at most four bytes per code point. This is only a first guess: a single bad byte
  // grows to the three bytes of U+FFFD, and the string then grows by itself.
  out.reserve(std::min(title.size(), max_title_characters * 4));
  std::size_t kept = 0;
  for (std::size_t pos = 0; pos < title.size() && kept < max_title_characters;) {
    const utf8::Decoded decoded = utf8::decode_at(title, pos);
    // Advances before the character is judged, so the continue below cannot loop on the same
    // position.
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

// The answer rests on the address and the tab's kind alone, so it can be given without the window
// or the browser state. Note the swapped argument order.
bool on_navigation_starting(TabKind kind, std::string_view uri) {
  return allowed_for_kind(uri, kind);
}

void on_load_state_changed(Window& window) { window.post(MSG_WEBVIEW_CHANGED, 0); }

// The cell is written before the message is posted, so whoever handles the message finds the new
// title.
void on_title_changed(Window& window, std::string& title_cell, std::string_view title) {
  title_cell = sanitize_title(title);
  window.post(MSG_WEBVIEW_CHANGED, 0);
}

bool on_new_window_requested(std::string_view) { return true; }

bool on_download_starting(std::string_view) { return true; }

// The steps run from harmless to final: look the key up, claim it, then queue the command. A key
// without a command is left to the page.
void on_accelerator_key(Window& window, const AcceleratorKeyMap& keys, const AcceleratorKey& key) {
  if (!key.key_down || !keys) return;
  // Only a reported Alt is passed on; otherwise the map reads the keyboard.
  const std::optional<bool> alt =
      key.menu_key_down.value_or(false) ? std::optional<bool>(true) : std::nullopt;
  const std::optional<Command> command = keys(key.key, alt);
  if (!command || command->is_none()) return;
  // If the key cannot be claimed, the command is given up too; otherwise the page and the browser
  // would both act on one key press.
  if (!key.mark_handled || !key.mark_handled()) return;
  queue_command(window, *command);
}

// The handlers hold a plain pointer to the window, so the window must outlive the web view. The
// title cell is shared, and the title handler keeps it alive.
WebViewEvents make_web_view_events(Window& window, TabKind kind,
                                   std::shared_ptr<std::string> title_cell) {
  Window* target = &window;
  WebViewEvents events;
  events.navigation_starting = [kind](std::string_view uri) {
    return on_navigation_starting(kind, uri);
  };
  events.load_state_changed = [target] { on_load_state_changed(*target); };
  events.title_changed = [target, cell = std::move(title_cell)](std::string_view title) {
    // Without a cell a title change is ignored altogether, and no message is posted.
    if (cell) on_title_changed(*target, *cell, title);
  };
  events.new_window_requested = [](std::string_view uri) { return on_new_window_requested(uri); };
  events.download_starting = [](std::string_view uri) { return on_download_starting(uri); };
  events.page_failed = [kind](const PageFailure& failure) { return on_page_failed(kind, failure); };
  return events;
}

bool load_address(WebView& web_view, std::string_view address) {
  return web_view.navigate(address);
}

void focus_web_view(WebView& web_view) { web_view.move_focus(); }

// Returns the view to its new owner, or null after telling the user why: a message box when no
// view could be made, a notice when a later step failed.
std::unique_ptr<WebView> create_web_view(Browser& browser, TabKind kind,
                                         std::shared_ptr<std::string> title_cell,
                                         std::string_view address) {
  Window& window = browser.hwnd;

  WebViewOptions options;
  // The kind is the index, so the order of its enumerators must match that of web_contexts.
  options.user_data_folder = browser.web_contexts[static_cast<std::size_t>(kind)].user_data_folder;
  options.browser_arguments = std::string(web_view_arguments);
  options.bounds = initial_web_view_bounds(window, content_top());
  options.visible = true;
  options.background = chrome_background;
  options.canvas = page_canvas;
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
    // The view is destroyed before the notice is shown, so a view that failed isolation does not
    // linger.
    web_view.reset();
    show_notice(browser, notices::isolation_failed);
    return nullptr;
  }

  // The page keeps its keys when the handler cannot be added.
  web_view->add_accelerator_handler(
      [target = &window, keys = browser.accelerator_keys](const AcceleratorKey& key) {
        // keys is the copy taken when the view was made; replacing browser.accelerator_keys later
        // does not change it.
        on_accelerator_key(*target, keys, key);
      });

  // Loading comes last, so the first page already meets the isolation settings and the key
  // handler.
  if (!load_address(*web_view, address)) {
    web_view.reset();
    show_notice(browser, notices::new_view_load_failed);
    return nullptr;
  }
  return web_view;
}

}  // namespace lumarind
