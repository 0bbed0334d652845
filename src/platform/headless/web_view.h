// The headless platform's scripted web view.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumarind {

// The steps of the isolation settings, in the order the browser calls them.
enum class IsolationStep { OpenSettings, WebMessages, HostObjects, DevTools };

class HeadlessPlatform;

// A scripted web view. Its history holds committed entries; navigations
// (the browser's own and the page's) run through navigation_starting when
// the queue is pumped, so the browser's policy can cancel them.
class HeadlessWebView final : public WebView {
 public:
  struct Entry {
    std::string uri;
    std::string title;
  };

  HeadlessWebView(HeadlessPlatform& platform, const WebViewOptions& options, WebViewEvents events,
                  std::optional<IsolationStep> failing_step);
  ~HeadlessWebView() override;
  HeadlessWebView(const HeadlessWebView&) = delete;
  HeadlessWebView& operator=(const HeadlessWebView&) = delete;

  // WebView
  bool navigate(std::string_view address) override;
  std::optional<std::string> source() const override;
  bool can_go_back() const override;
  bool can_go_forward() const override;
  void go_back() override;
  void go_forward() override;
  void reload() override;
  void set_bounds(PixelRect bounds) override;
  void set_visible(bool visible) override;
  void move_focus() override;
  bool has_focus() const override;
  bool open_settings() override;
  bool set_web_messages_enabled(bool enabled) override;
  bool set_host_objects_allowed(bool allowed) override;
  bool set_dev_tools_enabled(bool enabled) override;
  bool add_accelerator_handler(AcceleratorHandler handler) override;

  // --- What the page does (each queued, delivered by pump()) ---
  // The page starts a navigation to a new entry.
  void page_navigate(std::string_view uri);
  // The page's current load redirects: the current entry is replaced.
  void page_redirect(std::string_view uri);
  void page_title(std::string_view title);
  // Whether the browser refused them is in opened_windows() / downloads().
  void page_new_window(std::string_view uri);
  void page_download(std::string_view uri);
  // The page's web process ends: the browser is asked for a page in its place.
  void end_process();

  // --- What it recorded ---
  const WebViewOptions& options() const { return options_; }
  const std::vector<Entry>& history() const { return history_; }
  std::size_t history_index() const { return index_; }
  std::string title() const;
  PixelRect bounds() const { return bounds_; }
  bool visible() const { return visible_; }
  bool web_messages_enabled() const { return web_messages_; }
  bool host_objects_allowed() const { return host_objects_; }
  bool dev_tools_enabled() const { return dev_tools_; }
  std::size_t accelerator_handler_count() const { return accelerators_.size(); }
  // Every address the browser asked navigate() for, refused ones included.
  const std::vector<std::string>& requested() const { return requested_; }
  // Navigations the browser's handler cancelled, in order.
  const std::vector<std::string>& cancelled() const { return cancelled_; }
  // New windows that opened / downloads that ran because nothing refused them.
  const std::vector<std::string>& opened_windows() const { return opened_windows_; }
  const std::vector<std::string>& downloads() const { return downloads_; }
  // Keys that reached the page (not taken by an accelerator handler).
  const std::vector<Key>& page_keys() const { return page_keys_; }
  std::size_t reload_count() const { return reloads_; }
  // The browser's page shown in place of the current entry's, after its load
  // failed or its process ended (empty when the browser gave none); none
  // while the entry's own page shows.
  const std::optional<std::string>& failure_page() const { return failure_page_; }

  // Offers a key to the accelerator handlers; true when one marked it handled.
  bool offer_key(Key key, bool key_down, std::optional<bool> menu_key_down);

 private:
  friend class HeadlessPlatform;
  enum class Move { Push, Replace, Back, Forward, Reload };
  void start_navigation(std::string uri, Move move);
  void run_navigation(const std::string& uri, Move move, std::size_t target);
  void commit_title(std::string title);
  void show_failure(PageFailure failure);
  template <class Fn>
  void later(Fn fn);

  HeadlessPlatform* platform_;
  WebViewOptions options_;
  WebViewEvents events_;
  std::optional<IsolationStep> failing_step_;
  std::shared_ptr<bool> alive_;
  std::vector<Entry> history_;
  std::size_t index_ = 0;  // valid when history_ is not empty
  std::string shown_title_;
  PixelRect bounds_;
  bool visible_ = true;
  bool settings_open_ = false;
  bool web_messages_ = true;
  bool host_objects_ = true;
  bool dev_tools_ = true;
  std::vector<AcceleratorHandler> accelerators_;
  std::vector<std::string> requested_;
  std::vector<std::string> cancelled_;
  std::vector<std::string> opened_windows_;
  std::vector<std::string> downloads_;
  std::vector<Key> page_keys_;
  std::size_t reloads_ = 0;
  std::optional<std::string> failure_page_;
};

}  // namespace lumarind
