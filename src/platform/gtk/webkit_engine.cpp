// The web engine module: WebKitWebView, one WebKitWebContext with its own
// website data manager per user-data folder, so ordinary tabs, the sports
// service and the watch party share no cookies, storage or cache.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/web_engine.h"

namespace lumarind::gtk {

namespace {

// WebKit runs its web processes in a bubblewrap sandbox where bubblewrap can
// make its namespaces. Where it cannot (commonly a root process in a
// container, as in CI) a sandboxed web process never starts, so the sandbox
// is asked for only after bubblewrap has shown once that it works here.
bool sandbox_works() {
  // The static runs the probe once per process, on the first call, and that call blocks until the
  // child exits. Later calls reuse the answer.
  static const bool works = [] {
    gchar* bwrap = g_find_program_in_path("bwrap");
    if (bwrap == nullptr) return false;
    // A trial run of `true` with the root mounted read-only and new PID, IPC, UTS and network
    // namespaces. If bubblewrap cannot set these up, it exits with an error.
    gchar* argv[] = {bwrap,
                     const_cast<gchar*>("--ro-bind"),
                     const_cast<gchar*>("/"),
                     const_cast<gchar*>("/"),
                     const_cast<gchar*>("--dev"),
                     const_cast<gchar*>("/dev"),
                     const_cast<gchar*>("--proc"),
                     const_cast<gchar*>("/proc"),
                     const_cast<gchar*>("--unshare-pid"),
                     const_cast<gchar*>("--unshare-ipc"),
                     const_cast<gchar*>("--unshare-uts"),
                     const_cast<gchar*>("--unshare-net"),
                     const_cast<gchar*>("true"),
                     nullptr};
    gint status = -1;
    const gboolean ran = g_spawn_sync(
        nullptr, argv, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, nullptr, nullptr, &status, nullptr);
    // argv[0] points at this string, so it can be freed only after the spawn.
    g_free(bwrap);
    // Both parts are needed: the child may fail to start, or start and exit with a non-zero
    // status.
    return ran && g_spawn_check_wait_status(status, nullptr);
  }();
  return works;
}

// A missing request or address becomes an empty string, since a std::string must not be built from
// a null pointer.
std::string uri_of(WebKitURIRequest* request) {
  const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

GdkRGBA rgba(std::uint32_t colour) {
  return {((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
          1.0};
}

// What a load's error says about why the page could not be had; none for a
// load that was cancelled, refused by the browser's own policy, or turned
// into a download, which show nothing of their own.
std::optional<PageFailureKind> failure_kind(const GError* error) {
  if (error == nullptr) return PageFailureKind::Network;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      error->domain == WEBKIT_DOWNLOAD_ERROR) {
    return std::nullopt;
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    if (error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
    return PageFailureKind::Network;
  }
  if (error->domain == G_RESOLVER_ERROR) return PageFailureKind::NoSuchHost;
  if (error->domain == G_TLS_ERROR) return PageFailureKind::Insecure;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
        return std::nullopt;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return PageFailureKind::Refused;
      case G_IO_ERROR_TIMED_OUT:
        return PageFailureKind::TimedOut;
      case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return PageFailureKind::Reset;
      default:
        break;
    }
  }
  return PageFailureKind::Network;
}

// A user-data folder's website data manager and the context over it.
struct Context {
  // Both pointers start null so that the destructor can also clean up a Context whose setup
  // stopped halfway.
  WebKitWebsiteDataManager* data = nullptr;
  WebKitWebContext* context = nullptr;
  ~Context() {
    if (context != nullptr) {
      // Someone else's reference may keep the WebKit context alive past this point, so the handler
      // connected with this object as its data is removed before our reference is dropped.
      g_signal_handlers_disconnect_matched(context, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                           this);
      g_object_unref(context);
    }
    if (data != nullptr) g_object_unref(data);
  }
};

class WebKitView final : public HostedWebView {
 public:
  WebKitView(WebHost& host, WebKitWebView* view, WebViewEvents events, PixelRect bounds,
             std::uint32_t background, std::uint32_t canvas)
      : host_(host),
        view_(view),
        events_(std::move(events)),
        bounds_(bounds),
        background_(rgba(background)),
        canvas_(rgba(canvas)) {
    g_object_ref_sink(view_);
    g_object_set_data(G_OBJECT(view_), hosted_view_key, static_cast<HostedWebView*>(this));
    webkit_web_view_set_background_color(view_, &background_);
    g_signal_connect(view_, "draw", G_CALLBACK(&on_draw), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&on_create), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&on_tls_failed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&on_process_ended), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(&on_title), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(&on_uri), this);
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
    g_signal_connect(list, "changed", G_CALLBACK(&on_history), this);
  }

  // The flag is cleared first for an offer() that may still be running. Signals and object data
  // are detached before loading is stopped and the widget destroyed, as both steps can emit
  // signals that would reach a half-destroyed object. Our reference goes last, which keeps `view_`
  // valid throughout.
  ~WebKitView() override {
    *alive_ = false;
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
    g_object_set_data(G_OBJECT(view_), hosted_view_key, nullptr);
    webkit_web_view_stop_loading(view_);
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
  }
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  bool navigate(std::string_view address) override {
    // A string_view need not end in a null byte, which the C calls below require.
    const std::string uri(address);
    // Only an absolute URI passes, so a bare host name without a scheme is refused. A true result
    // means that the load was started, not that it succeeded.
    if (!g_uri_is_valid(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
    webkit_web_view_load_uri(view_, uri.c_str());
    return true;
  }
  std::optional<std::string> source() const override {
    const gchar* uri = webkit_web_view_get_uri(view_);
    if (uri == nullptr) return std::nullopt;
    return std::string(uri);
  }
  bool can_go_back() const override { return webkit_web_view_can_go_back(view_) != FALSE; }
  bool can_go_forward() const override { return webkit_web_view_can_go_forward(view_) != FALSE; }
  void go_back() override { webkit_web_view_go_back(view_); }
  void go_forward() override { webkit_web_view_go_forward(view_); }
  void reload() override { webkit_web_view_reload(view_); }
  // Stores the rectangle only. The host's layout reads it back through logical_bounds(), which
  // converts from device pixels on each call, so a changed scale takes effect at the next layout.
  void set_bounds(PixelRect bounds) override {
    bounds_ = bounds;
    host_.relayout();
  }
  void set_visible(bool visible) override {
    gtk_widget_set_visible(GTK_WIDGET(view_), visible ? TRUE : FALSE);
  }
  void move_focus() override {
    if (gtk_widget_get_visible(GTK_WIDGET(view_))) gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
  bool has_focus() const override { return gtk_widget_is_focus(GTK_WIDGET(view_)) != FALSE; }

  // Has to come before the settings calls below, which return false while `settings_` is null. The
  // pointer is borrowed from the view.
  bool open_settings() override {
    settings_ = webkit_web_view_get_settings(view_);
    return settings_ != nullptr;
  }
  // WebKit has no switch for these two: a page reaches the program only
  // through script message handlers or a web extension, and a view of ours
  // has neither, so off is the one state there is.
  bool set_web_messages_enabled(bool enabled) override { return settings_ != nullptr && !enabled; }
  bool set_host_objects_allowed(bool allowed) override { return settings_ != nullptr && !allowed; }
  bool set_dev_tools_enabled(bool enabled) override {
    if (settings_ == nullptr) return false;
    webkit_settings_set_enable_developer_extras(settings_, enabled ? TRUE : FALSE);
    return true;
  }
  bool add_accelerator_handler(AcceleratorHandler handler) override {
    // An empty handler would throw when offer() called it.
    if (!handler) return false;
    accelerators_.push_back(std::move(handler));
    return true;
  }

  // Asks the handlers in the order they were added and stops at the first that takes the key. It
  // loops over a copy, because a handler that destroys the view destroys `accelerators_` too.
  bool offer(Key key, bool menu_down) override {
    bool handled = false;
    // A handler may close this very view: it is reached only while alive.
    const std::vector<AcceleratorHandler> handlers = accelerators_;
    auto alive = alive_;
    for (const AcceleratorHandler& handler : handlers) {
      if (!*alive) break;
      // The callback writes to a local of this function, so a handler may call it only before
      // returning.
      AcceleratorKey accelerator{key, true, menu_down, [&handled] {
                                   handled = true;
                                   return true;
                                 }};
      handler(accelerator);
      if (handled) break;
    }
    return handled;
  }

  GdkRectangle logical_bounds() const override { return host_.to_logical(bounds_); }
  WebKitWebView* view() const { return view_; }
  const WebViewEvents& events() const { return events_; }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    const WebViewEvents& events = self->events_;
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        // Every navigation, the page's own and each redirect included.
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri = uri_of(webkit_navigation_action_get_request(action));
        if (events.navigation_starting && !events.navigation_starting(uri)) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        self->process_end_shown_ = false;
        return FALSE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri = uri_of(webkit_navigation_action_get_request(action));
        if (events.new_window_requested) events.new_window_requested(uri);
        // Refused whatever the answer: there is no second window to open.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
        // A response the view cannot show would become a download.
        const std::string uri = uri_of(webkit_response_policy_decision_get_request(response));
        if (events.download_starting) events.download_starting(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      default:
        return FALSE;
    }
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    const std::string uri = uri_of(webkit_navigation_action_get_request(action));
    if (self->events_.new_window_requested) self->events_.new_window_requested(uri);
    return nullptr;  // no new web view: nothing opens
  }

  // Until its first frame the view shows nothing, and what lies under it
  // (the window's own background) would show through: the chrome's colour is
  // drawn there instead, and the engine draws its frames over it.
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    const GdkRGBA& colour = static_cast<WebKitView*>(data)->background_;
    cairo_save(cr);
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    // A committed page paints over the background no sooner than it has a
    // first frame to show (the engine holds the old one until then), so from
    // here a page without a background of its own is on the web's canvas,
    // and nothing of that canvas shows before the page does.
    if (event == WEBKIT_LOAD_COMMITTED && !self->on_canvas_) {
      self->on_canvas_ = true;
      webkit_web_view_set_background_color(self->view_, &self->canvas_);
    }
    self->report_load_state();
  }

  static void on_uri(GObject*, GParamSpec*, gpointer data) {
    static_cast<WebKitView*>(data)->report_load_state();
  }

  static void on_history(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                         gpointer data) {
    static_cast<WebKitView*>(data)->report_load_state();
  }

  // Only a load that had not shown anything yet is replaced: one that breaks
  // off after its page committed keeps what arrived.
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer data) {
    if (event != WEBKIT_LOAD_STARTED) return FALSE;
    const std::optional<PageFailureKind> kind = failure_kind(error);
    if (!kind) return FALSE;
    return static_cast<WebKitView*>(data)->show_failure({*kind, uri != nullptr ? uri : ""});
  }

  // A certificate the system does not trust ends the load here; no exception
  // is ever made for it.
  static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    return self->show_failure({PageFailureKind::Insecure, uri != nullptr ? uri : ""});
  }

  // The page is shown by a web process of its own. When that one ends too
  // before anything else was asked for, the view stays empty rather than
  // start process after process: Reload tries again.
  static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->process_end_shown_) return;
    const gchar* uri = webkit_web_view_get_uri(self->view_);
    self->process_end_shown_ =
        self->show_failure({PageFailureKind::ProcessEnded, uri != nullptr ? uri : ""});
  }

  // Shows the browser's page for a failure in place of the page, under the
  // failing address (so the view reports it, and Reload loads it again); a
  // new web process is started for it when the old one ended. False when the
  // browser gave no page.
  bool show_failure(const PageFailure& failure) {
    if (!events_.page_failed) return false;
    const std::string page = events_.page_failed(failure);
    if (page.empty()) return false;
    const std::string uri = failure.uri.empty() ? std::string("about:blank") : failure.uri;
    webkit_web_view_load_alternate_html(view_, page.c_str(), uri.c_str(), nullptr);
    return true;
  }

  void report_load_state() {
    if (events_.load_state_changed) events_.load_state_changed();
  }

  static void on_title(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    const gchar* title = webkit_web_view_get_title(self->view_);
    // A page without a title reports an empty one, which lets the listener clear the previous
    // page's.
    if (self->events_.title_changed) self->events_.title_changed(title != nullptr ? title : "");
  }

  WebHost& host_;
  WebKitWebView* view_;
  WebViewEvents events_;
  PixelRect bounds_;
  GdkRGBA background_;  // until the first page commits
  GdkRGBA canvas_;      // from then on
  bool on_canvas_ = false;
  // The page for an ended process shows, and no navigation was asked for since.
  bool process_end_shown_ = false;
  WebKitSettings* settings_ = nullptr;
  std::vector<AcceleratorHandler> accelerators_;
  // Shared with a running offer(), so the flag can still be read after the view is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The downcast holds because this module stores only WebKitView objects under the key. The result
// is null for a widget whose view is already destroyed, as the destructor clears the key.
WebKitView* our_view(GtkWidget* widget) {
  if (widget == nullptr || !WEBKIT_IS_WEB_VIEW(widget)) return nullptr;
  return static_cast<WebKitView*>(hosted_view(widget));
}

// Downloads a page starts itself (a link with a download attribute) never run.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  const std::string uri = uri_of(webkit_download_get_request(download));
  // The signal comes from the context, which several views may share, so the view is looked up
  // from the download. It may have none; the download is cancelled either way.
  if (WebKitView* view = our_view(GTK_WIDGET(webkit_download_get_web_view(download)))) {
    if (view->events().download_starting) view->events().download_starting(uri);
  }
  webkit_download_cancel(download);
}

class WebKitEngine final : public WebEngine {
 public:
  WebViewCreation create(WebHost& host, const WebViewOptions& options,
                         WebViewEvents events) override;

 private:
  Context* context_for(const std::filesystem::path& folder, std::string& error);

  // Keyed by normalized folder path. Entries are never removed, so the raw pointers that
  // context_for returns stay valid as long as the engine does.
  std::map<std::string, std::shared_ptr<Context>> contexts_;
};

Context* WebKitEngine::context_for(const std::filesystem::path& folder, std::string& error) {
  // Normalizing is purely textual: "a/./b" and "a/b" share one context, but symbolic links are not
  // resolved.
  const std::string key = folder.lexically_normal().string();
  if (const auto it = contexts_.find(key); it != contexts_.end()) return it->second.get();

  // The engine's data and cache live inside the tab kind's own folder.
  const std::filesystem::path data = folder / "WebKit";
  const std::filesystem::path cache = data / "Cache";
  std::error_code failure;
  // Creates the data folder too, as the cache lies inside it. Folders that already exist are not
  // an error.
  std::filesystem::create_directories(cache, failure);
  if (failure) {
    error = "the web data folder " + data.string() + " cannot be created: " + failure.message();
    return nullptr;
  }
  // Held by a smart pointer from the start, so the early returns below release whatever was made
  // by then.
  auto context = std::make_shared<Context>();
  context->data = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr);
  if (context->data == nullptr) {
    error = "the web data manager cannot be created";
    return nullptr;
  }
  // Connections go out directly, whatever proxy the desktop has set.
  webkit_website_data_manager_set_network_proxy_settings(
      context->data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  // Without this WebKit keeps cookies in memory only, and they would be lost when the program
  // ends.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(context->data),
      (data / "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  context->context = webkit_web_context_new_with_website_data_manager(context->data);
  if (context->context == nullptr) {
    error = "the web context cannot be created";
    return nullptr;
  }
  // Must be set before the context starts a web process, so it is done here, before a view can use
  // the context.
  webkit_web_context_set_sandbox_enabled(context->context, sandbox_works() ? TRUE : FALSE);
  webkit_web_context_set_cache_model(context->context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  g_signal_connect(context->context, "download-started", G_CALLBACK(&on_download_started),
                   context.get());
  // Stored only once complete: after a failure nothing is cached, and the next view for this
  // folder tries again.
  return contexts_.emplace(key, std::move(context)).first->second.get();
}

WebViewCreation WebKitEngine::create(WebHost& host, const WebViewOptions& options,
                                     WebViewEvents events) {
  if (!host.alive()) return {nullptr, "the main window is gone"};
  std::string error;
  Context* context = context_for(options.user_data_folder, error);
  if (context == nullptr) return {nullptr, error};

  // Media may start without a gesture; pages open no windows themselves.
  WebKitSettings* settings =
      webkit_settings_new_with_settings("enable-developer-extras", options.dev_tools ? TRUE : FALSE,
                                        "javascript-can-open-windows-automatically", FALSE,
                                        "media-playback-requires-user-gesture", FALSE, nullptr);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context->context,
                                              "settings", settings, "website-policies", policies,
                                              "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(policies);
  g_object_unref(content);
  if (widget == nullptr) return {nullptr, "the web view cannot be created"};

  auto view = std::make_unique<WebKitView>(host, WEBKIT_WEB_VIEW(widget), std::move(events),
                                           options.bounds, options.background, options.canvas);
  gtk_overlay_add_overlay(host.overlay(), widget);
  // Below the text fields, which never share its place anyway.
  gtk_overlay_reorder_overlay(host.overlay(), widget, 0);
  gtk_widget_set_visible(widget, options.visible ? TRUE : FALSE);
  host.relayout();
  return {std::move(view), {}};
}

}  // namespace

}  // namespace lumarind::gtk

// C linkage and default visibility let dlsym find the function under its plain name. That name has
// to match `web_engine_entry` and the signature `MakeWebEngine`, since neither the compiler nor
// the loader compares the two sides.
extern "C" __attribute__((visibility("default"))) lumarind::gtk::WebEngine*
lumarind_make_web_engine() {
  return new lumarind::gtk::WebKitEngine();
}
