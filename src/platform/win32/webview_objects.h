// The WebView2 backend's own objects: the environment options the loader
// reads, and the web view on a controller and its page.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/win32/com.h"
#include "platform/win32/webview2_abi.h"

namespace lumarind::win32 {

// The environment options: the browser arguments given, the runtime version
// these declarations target, and every other string unset (null) until put;
// putting null unsets a string again.
class EnvironmentOptions final
    : public ComObject<EnvironmentOptions, webview2::ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring arguments);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  std::optional<std::wstring> arguments_;
  std::optional<std::wstring> language_;
  std::optional<std::wstring> version_;
  BOOL single_sign_on_ = FALSE;
};

// A web view's COM objects and events, shared weakly with its handlers.
struct WebViewPage;

// What a navigation's error status says about why its page could not be had;
// none for a navigation that was cancelled or that shows a page of its own.
std::optional<PageFailureKind> failure_kind(webview2::WebErrorStatus status);

// A web view on a WebView2 controller and its page. A refusal the page will
// not take (a navigation whose cancel fails, a new window that cannot be
// marked handled, a download whose cancel fails) closes the web view instead:
// it is hidden and closed, every later call on it does nothing (or answers
// false, none), and the browser hears of it as a change of load state, on
// which it reads a web view without a page.
class WebView final : public lumarind::WebView {
 public:
  // `canvas` is the default background once a page has painted.
  WebView(ComRef<webview2::ICoreWebView2Controller> controller,
          ComRef<webview2::ICoreWebView2> core, std::uint32_t canvas = page_canvas);
  ~WebView() override;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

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

  // The page events; false when one could not be added.
  bool add_events(WebViewEvents events);

  // Whether the web view closed itself on a refusal the page would not take.
  bool closed() const;

 private:
  std::shared_ptr<WebViewPage> page_;
};

}  // namespace lumarind::win32
