// The part of the WebView2 COM interface the browser calls or implements,
// declared by hand from the published WebView2 reference (SDK 1.0.3719.77).
// Each interface lists its methods in their vtable order; methods never called
// are placeholders of the right shape so that the slots line up. An interface
// may stop after the last method used only while no declared interface derives
// from it: a derived interface's own methods come after every slot of its
// base, so each base here is declared up to its last method.
// tests/windows/webview2_test.cpp checks every slot used against the reference.
#pragma once

#include <unknwn.h>
#include <windows.h>

namespace lumarind::webview2 {

// Lets the program talk to the WebView2 runtime through bare vtables, so a declaration's position
// counts for more than its name. Control starts at the loader's export, which takes an options
// object and a completion handler; the environment it delivers creates a controller for a window,
// and the controller hands out the page object. The program calls down through those interfaces,
// while the runtime calls back through the Invoke of handlers registered with the add_ methods,
// each answering with an event token. Structs and enums here cross the same boundary, so their
// sizes and field order are as binding as the slots.
struct EventToken {
  INT64 value;
};

// Passed by value, so the four bytes must stay in this order. A pixel 0x00112233 meant as opaque
// becomes {0xff, 0x11, 0x22, 0x33}. Copying a packed 0xAARRGGBB integer over the struct would
// reverse the fields, because Windows stores the low byte, blue, first.
struct Colour {  // COREWEBVIEW2_COLOR
  BYTE a, r, g, b;
};

// The runtime fills this in through a pointer, so it has to be exactly 24 bytes: six fields of
// four bytes with no padding. BOOL is a four-byte int; changing the flags to bool would shrink the
// struct and let the runtime write past its end.
struct PhysicalKeyStatus {  // COREWEBVIEW2_PHYSICAL_KEY_STATUS
  UINT32 repeat_count;
  UINT32 scan_code;
  BOOL is_extended_key;
  BOOL is_menu_key_down;
  BOOL was_key_down;
  BOOL is_key_released;
};

// As with window messages, a key pressed while Alt is held arrives as a system key. Alt+Left
// therefore comes as system_key_down, not key_down, and code that looks for shortcuts has to
// accept both.
enum KeyEventKind : int {  // COREWEBVIEW2_KEY_EVENT_KIND
  key_down = 0,
  key_up = 1,
  system_key_down = 2,
  system_key_up = 3,
};

inline constexpr int move_focus_programmatic = 0;  // COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC

// The fixed int type gives the enum the width the runtime writes through get_WebErrorStatus, and
// makes any int a valid value. A status outside this list can therefore arrive, and a switch over
// it needs a path for values without a name.
enum WebErrorStatus : int {  // COREWEBVIEW2_WEB_ERROR_STATUS
  web_error_unknown = 0,
  web_error_certificate_common_name_is_incorrect = 1,
  web_error_certificate_expired = 2,
  web_error_client_certificate_contains_errors = 3,
  web_error_certificate_revoked = 4,
  web_error_certificate_is_invalid = 5,
  web_error_server_unreachable = 6,
  web_error_timeout = 7,
  web_error_http_invalid_server_response = 8,
  web_error_connection_aborted = 9,
  web_error_connection_reset = 10,
  web_error_disconnected = 11,
  web_error_cannot_connect = 12,
  web_error_host_name_not_resolved = 13,
  web_error_operation_canceled = 14,
  web_error_redirect_failed = 15,
  web_error_unexpected_error = 16,
};

// A slot the browser never calls.
#define LUMARIND_WV2_UNUSED(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

// IUnknown takes slots 0 to 2, so the first method here is slot 3 and put_AreHostObjectsAllowed is
// slot 16. A changed setting applies from the next navigation, not to the document already loaded,
// so settings belong before the first Navigate.
struct ICoreWebView2Settings : IUnknown {
  LUMARIND_WV2_UNUSED(get_IsScriptEnabled);
  LUMARIND_WV2_UNUSED(put_IsScriptEnabled);
  LUMARIND_WV2_UNUSED(get_IsWebMessageEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;
  LUMARIND_WV2_UNUSED(get_AreDefaultScriptDialogsEnabled);
  LUMARIND_WV2_UNUSED(put_AreDefaultScriptDialogsEnabled);
  LUMARIND_WV2_UNUSED(get_IsStatusBarEnabled);
  LUMARIND_WV2_UNUSED(put_IsStatusBarEnabled);
  LUMARIND_WV2_UNUSED(get_AreDevToolsEnabled);
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
  LUMARIND_WV2_UNUSED(get_AreDefaultContextMenusEnabled);
  LUMARIND_WV2_UNUSED(put_AreDefaultContextMenusEnabled);
  LUMARIND_WV2_UNUSED(get_AreHostObjectsAllowed);
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  // The string is allocated by the runtime and belongs to the caller, who frees it with
  // CoTaskMemFree. The same holds for the other LPWSTR results that the runtime returns.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  LUMARIND_WV2_UNUSED(get_IsUserInitiated);
  LUMARIND_WV2_UNUSED(get_IsRedirected);
  LUMARIND_WV2_UNUSED(get_RequestHeaders);
  LUMARIND_WV2_UNUSED(get_Cancel);
  // Works only while the event's Invoke is running, since the runtime reads the answer when the
  // handler returns. Check the HRESULT: if the call fails, the navigation has not been stopped.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  LUMARIND_WV2_UNUSED(put_NewWindow);
  LUMARIND_WV2_UNUSED(get_NewWindow);
  // Setting TRUE without supplying a window through put_NewWindow keeps the runtime from opening a
  // popup of its own. Left unset, the runtime opens one.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  // Ask this first; the error status explains a failure and says nothing useful about a navigation
  // that succeeded.
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(WebErrorStatus* status) = 0;
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
  LUMARIND_WV2_UNUSED(get_DownloadOperation);
  LUMARIND_WV2_UNUSED(get_Cancel);
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(KeyEventKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) = 0;
  LUMARIND_WV2_UNUSED(get_KeyEventLParam);
  virtual HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(PhysicalKeyStatus* status) = 0;
  LUMARIND_WV2_UNUSED(get_Handled);
  // TRUE keeps the key from the page and from the browser's built-in shortcuts, so set it only for
  // keys the program has really used.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// The fixed int type lets kinds beyond these four arrive as plain values, so code must not assume
// one of the names. The kinds differ in what survives: after browser_process_exited the web view's
// objects are dead and must be created anew, while after render_process_exited the page can be
// loaded again.
enum ProcessFailedKind : int {  // COREWEBVIEW2_PROCESS_FAILED_KIND, its first kinds
  browser_process_exited = 0,
  render_process_exited = 1,
  render_process_unresponsive = 2,
  frame_render_process_exited = 3,
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

// Declared ahead because the dependency is circular: the handler types name these interfaces as
// senders, and the interfaces' add_ methods take those handler types.
struct ICoreWebView2;
struct ICoreWebView2Controller;

// The event handlers the browser implements: IUnknown and one Invoke.
template <typename Sender, typename Args>
struct EventHandler : IUnknown {
  // Sits in slot 3, straight after IUnknown. Both pointers are borrowed for the length of the
  // call; a handler that keeps one must AddRef it. The sender and argument types are only C++
  // typing and carry no interface id, so the object that implements a handler has to be given its
  // id separately.
  virtual HRESULT STDMETHODCALLTYPE Invoke(Sender* sender, Args* args) = 0;
};
using NavigationStartingHandler =
    EventHandler<ICoreWebView2, ICoreWebView2NavigationStartingEventArgs>;
using ContentLoadingHandler = EventHandler<ICoreWebView2, IUnknown>;
using NavigationCompletedHandler =
    EventHandler<ICoreWebView2, ICoreWebView2NavigationCompletedEventArgs>;
using DocumentTitleChangedHandler = EventHandler<ICoreWebView2, IUnknown>;
using NewWindowRequestedHandler =
    EventHandler<ICoreWebView2, ICoreWebView2NewWindowRequestedEventArgs>;
using DownloadStartingHandler = EventHandler<ICoreWebView2, ICoreWebView2DownloadStartingEventArgs>;
using ProcessFailedHandler = EventHandler<ICoreWebView2, ICoreWebView2ProcessFailedEventArgs>;
using AcceleratorKeyPressedHandler =
    EventHandler<ICoreWebView2Controller, ICoreWebView2AcceleratorKeyPressedEventArgs>;

// Fills slots 3 to 60 and must stay complete, since the derived interfaces carry on at slot 61.
// Dropping even the unused methods at the end would make add_DownloadStarting call the wrong
// function.
struct ICoreWebView2 : IUnknown {
  // The pointer returned already carries a reference, which the caller must release.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Success means only that the navigation was accepted. Whether the page loaded is reported
  // later, through NavigationCompleted.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html_content) = 0;
  // The runtime takes its own reference to the handler and writes a token that only the remove_
  // method would need. As that method is a placeholder, the handler stays registered for the web
  // view's life; one holding a strong reference back to the web view would keep both alive.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(NavigationStartingHandler* handler,
                                                           EventToken* token) = 0;
  LUMARIND_WV2_UNUSED(remove_NavigationStarting);
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ContentLoadingHandler* handler,
                                                       EventToken* token) = 0;
  LUMARIND_WV2_UNUSED(remove_ContentLoading);
  LUMARIND_WV2_UNUSED(add_SourceChanged);
  LUMARIND_WV2_UNUSED(remove_SourceChanged);
  LUMARIND_WV2_UNUSED(add_HistoryChanged);
  LUMARIND_WV2_UNUSED(remove_HistoryChanged);
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(NavigationCompletedHandler* handler,
                                                            EventToken* token) = 0;
  LUMARIND_WV2_UNUSED(remove_NavigationCompleted);
  LUMARIND_WV2_UNUSED(add_FrameNavigationStarting);
  LUMARIND_WV2_UNUSED(remove_FrameNavigationStarting);
  LUMARIND_WV2_UNUSED(add_FrameNavigationCompleted);
  LUMARIND_WV2_UNUSED(remove_FrameNavigationCompleted);
  LUMARIND_WV2_UNUSED(add_ScriptDialogOpening);
  LUMARIND_WV2_UNUSED(remove_ScriptDialogOpening);
  LUMARIND_WV2_UNUSED(add_PermissionRequested);
  LUMARIND_WV2_UNUSED(remove_PermissionRequested);
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ProcessFailedHandler* handler,
                                                      EventToken* token) = 0;
  LUMARIND_WV2_UNUSED(remove_ProcessFailed);
  LUMARIND_WV2_UNUSED(AddScriptToExecuteOnDocumentCreated);
  LUMARIND_WV2_UNUSED(RemoveScriptToExecuteOnDocumentCreated);
  LUMARIND_WV2_UNUSED(ExecuteScript);
  LUMARIND_WV2_UNUSED(CapturePreview);
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  LUMARIND_WV2_UNUSED(PostWebMessageAsJson);
  LUMARIND_WV2_UNUSED(PostWebMessageAsString);
  LUMARIND_WV2_UNUSED(add_WebMessageReceived);
  LUMARIND_WV2_UNUSED(remove_WebMessageReceived);
  LUMARIND_WV2_UNUSED(CallDevToolsProtocolMethod);
  LUMARIND_WV2_UNUSED(get_BrowserProcessId);
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  LUMARIND_WV2_UNUSED(GetDevToolsProtocolEventReceiver);
  LUMARIND_WV2_UNUSED(Stop);
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(NewWindowRequestedHandler* handler,
                                                           EventToken* token) = 0;
  LUMARIND_WV2_UNUSED(remove_NewWindowRequested);
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(DocumentTitleChangedHandler* handler,
                                                             EventToken* token) = 0;
  LUMARIND_WV2_UNUSED(remove_DocumentTitleChanged);
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  LUMARIND_WV2_UNUSED(AddHostObjectToScript);
  LUMARIND_WV2_UNUSED(RemoveHostObjectFromScript);
  LUMARIND_WV2_UNUSED(OpenDevToolsWindow);
  LUMARIND_WV2_UNUSED(add_ContainsFullScreenElementChanged);
  LUMARIND_WV2_UNUSED(remove_ContainsFullScreenElementChanged);
  LUMARIND_WV2_UNUSED(get_ContainsFullScreenElement);
  LUMARIND_WV2_UNUSED(add_WebResourceRequested);
  LUMARIND_WV2_UNUSED(remove_WebResourceRequested);
  LUMARIND_WV2_UNUSED(AddWebResourceRequestedFilter);
  LUMARIND_WV2_UNUSED(RemoveWebResourceRequestedFilter);
  LUMARIND_WV2_UNUSED(add_WindowCloseRequested);
  LUMARIND_WV2_UNUSED(remove_WindowCloseRequested);
};

// Adds slots 61 to 67. No placeholder here or further down the chain may reuse a base's name: with
// the same empty parameter list it would override the base's slot instead of adding one, and every
// later slot would move up.
struct ICoreWebView2_2 : ICoreWebView2 {
  LUMARIND_WV2_UNUSED(add_WebResourceResponseReceived);
  LUMARIND_WV2_UNUSED(remove_WebResourceResponseReceived);
  LUMARIND_WV2_UNUSED(NavigateWithWebResourceRequest);
  LUMARIND_WV2_UNUSED(add_DOMContentLoaded);
  LUMARIND_WV2_UNUSED(remove_DOMContentLoaded);
  LUMARIND_WV2_UNUSED(get_CookieManager);
  LUMARIND_WV2_UNUSED(get_Environment);
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
  LUMARIND_WV2_UNUSED(TrySuspend);
  LUMARIND_WV2_UNUSED(Resume);
  LUMARIND_WV2_UNUSED(get_IsSuspended);
  LUMARIND_WV2_UNUSED(SetVirtualHostNameToFolderMapping);
  LUMARIND_WV2_UNUSED(ClearVirtualHostNameToFolderMapping);
};

// With slots 68 to 72 taken by its base, add_DownloadStarting lands in slot 75. A page object is
// not known to support this interface until QueryInterface says so, as an older runtime may lack
// it.
struct ICoreWebView2_4 : ICoreWebView2_3 {
  LUMARIND_WV2_UNUSED(add_FrameCreated);
  LUMARIND_WV2_UNUSED(remove_FrameCreated);
  virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(DownloadStartingHandler* handler,
                                                         EventToken* token) = 0;
  LUMARIND_WV2_UNUSED(remove_DownloadStarting);
};

struct ICoreWebView2Controller : IUnknown {
  LUMARIND_WV2_UNUSED(get_IsVisible);
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  LUMARIND_WV2_UNUSED(get_Bounds);
  // RECT holds edges, not a size: a view at (10, 20) that is 300 wide and 200 high is {10, 20,
  // 310, 220}, in the parent window's client coordinates.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  LUMARIND_WV2_UNUSED(get_ZoomFactor);
  LUMARIND_WV2_UNUSED(put_ZoomFactor);
  LUMARIND_WV2_UNUSED(add_ZoomFactorChanged);
  LUMARIND_WV2_UNUSED(remove_ZoomFactorChanged);
  LUMARIND_WV2_UNUSED(SetBoundsAndZoomFactor);
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
  LUMARIND_WV2_UNUSED(add_MoveFocusRequested);
  LUMARIND_WV2_UNUSED(remove_MoveFocusRequested);
  LUMARIND_WV2_UNUSED(add_GotFocus);
  LUMARIND_WV2_UNUSED(remove_GotFocus);
  LUMARIND_WV2_UNUSED(add_LostFocus);
  LUMARIND_WV2_UNUSED(remove_LostFocus);
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(AcceleratorKeyPressedHandler* handler,
                                                              EventToken* token) = 0;
  LUMARIND_WV2_UNUSED(remove_AcceleratorKeyPressed);
  LUMARIND_WV2_UNUSED(get_ParentWindow);
  LUMARIND_WV2_UNUSED(put_ParentWindow);
  LUMARIND_WV2_UNUSED(NotifyParentWindowPositionChanged);
  // Shuts the web view down while references to it may still exist; later calls on those objects
  // fail instead of reaching a page.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

// Continues at slot 26, directly after get_CoreWebView2, which is why the base is declared to its
// end. put_DefaultBackgroundColor is slot 27.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  LUMARIND_WV2_UNUSED(get_DefaultBackgroundColor);
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Colour colour) = 0;
};

// The completion of an asynchronous creation: its result and what it made.
template <typename Result>
struct CompletedHandler : IUnknown {
  // Check result before touching made, which is null when creation failed. The pointer is
  // borrowed, so keeping the object past this call needs an AddRef.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Result* made) = 0;
};
using ControllerCompletedHandler = CompletedHandler<ICoreWebView2Controller>;

struct ICoreWebView2Environment : IUnknown {
  // Returns before the controller exists. A failed HRESULT means the creation never began;
  // otherwise the outcome comes to the handler on the same thread, which must pump messages for it
  // to arrive.
  virtual HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ControllerCompletedHandler* completed_handler) = 0;
};
using EnvironmentCompletedHandler = CompletedHandler<ICoreWebView2Environment>;

// Implemented by the browser and read by the loader.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  // Here the roles are swapped: the program implements the getter and the caller frees the string,
  // so each answer must be a fresh CoTaskMemAlloc copy, never a pointer into the object's own
  // storage. None of these methods can be a placeholder, because the other side chooses which to
  // call.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

#undef LUMARIND_WV2_UNUSED

// The runtime version that SDK 1.0.3719.77 targets: what an options object
// answers for TargetCompatibleBrowserVersion until told otherwise.
inline constexpr const wchar_t* target_browser_version = L"144.0.3719.77";

// The loader's export, CreateCoreWebView2EnvironmentWithOptions.
using CreateEnvironmentWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    EnvironmentCompletedHandler* completed_handler);

// Interface ids.
inline constexpr GUID iid_core_web_view2_4 = {
    0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
// Given to QueryInterface on a controller to reach the background colour method; a plain cast
// would skip the check that the runtime offers it.
inline constexpr GUID iid_controller2 = {
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr GUID iid_environment_options = {
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
inline constexpr GUID iid_environment_completed = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID iid_controller_completed = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID iid_navigation_starting = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
// ContentLoadingHandler and DocumentTitleChangedHandler are the same C++ type, so the compiler
// cannot notice this id being swapped with iid_document_title_changed. Only the id tells the two
// handlers apart in QueryInterface.
inline constexpr GUID iid_content_loading = {
    0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
inline constexpr GUID iid_navigation_completed = {
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
inline constexpr GUID iid_document_title_changed = {
    0xf5f2b923, 0x953e, 0x4042, {0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4}};
inline constexpr GUID iid_new_window_requested = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID iid_download_starting = {
    0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
inline constexpr GUID iid_accelerator_key_pressed = {
    0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
inline constexpr GUID iid_process_failed = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};

}  // namespace lumarind::webview2
