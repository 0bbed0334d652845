// The backend's own parts, shared by its source files.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/instance.h"
#include "platform/gtk/translate.h"
#include "platform/gtk/web_engine.h"
#include "platform/platform.h"

namespace lumarind::gtk {

class Desktop;
// What the signal handlers of one field reach.
struct InsertContext;

// The five fields: four GtkEntry and a GtkTextView in a scrolled window,
// children of the window's overlay, hidden until placed.
class Fields final : public TextFields {
 public:
  explicit Fields(Desktop& desktop) : desktop_(desktop) {}
  ~Fields() override = default;
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  void create(GtkOverlay* overlay);
  void destroy();
  // The field whose editing widget is `widget`.
  std::optional<std::size_t> field_of(const GtkWidget* widget) const;
  // Where an overlay child of ours goes, in the overlay's coordinates.
  bool placement(const GtkWidget* child, GdkRectangle& rect) const;
  // The window's scale factor changed: the fonts follow.
  void rescale();
  // The window's first frame is on the screen: the fields placed before it
  // are made now (see `made`).
  void first_frame_shown();

  void set_text(std::size_t field, std::string_view text) override;
  std::string text(std::size_t field) const override;
  void place(std::size_t field, PixelRect rect) override;
  void hide(std::size_t field) override;
  void focus(std::size_t field) override;
  bool has_focus(std::size_t field) const override;
  void select(std::size_t field, std::size_t start, std::optional<std::size_t> end) override;
  void set_font_pixel_size(std::size_t field, int pixels) override;

  struct Field {
    GtkWidget* outer = nullptr;   // the overlay child
    GtkWidget* editor = nullptr;  // the GtkEntry or GtkTextView
    GtkCssProvider* css = nullptr;
    GObject* text_source = nullptr;  // the entry, or the text view's buffer
    gulong changed_handler = 0;
    gulong insert_handler = 0;
    PixelRect rect{};
    bool shown = false;  // placed and not hidden since
    int font_pixels = 0;
    std::shared_ptr<InsertContext> context;
  };
  Desktop& desktop() { return desktop_; }

 private:
  void apply_style(std::size_t field);
  std::string raw_text(std::size_t field) const;
  // The field's widgets, made on first use; none before create or after destroy.
  Field* made(std::size_t field);

  Desktop& desktop_;
  GtkOverlay* overlay_ = nullptr;
  bool frame_shown_ = false;
  Field fields_[text_field_count];
};

// The web views, made by the web engine module, which is loaded on the first.
class WebViews final : public WebViewShell {
 public:
  explicit WebViews(WebHost& host) : host_(host) {}
  ~WebViews() override;
  WebViews(const WebViews&) = delete;
  WebViews& operator=(const WebViews&) = delete;

  WebViewCreation create(const WebViewOptions& options, WebViewEvents events) override;
  static bool placement(GtkWidget* child, GdkRectangle& rect);
  // Offers a key press to the accelerator handlers of the web view that holds
  // `focus`; none when `focus` is no web view of ours, else whether one took it.
  static std::optional<bool> offer_key(GtkWidget* focus, Key key, bool menu_down);

 private:
  WebHost& host_;
  std::unique_ptr<WebEngine> engine_;
};

// The main window's state and the loop, shared by the services.
class Desktop final : public Platform, public WebHost {
 public:
  Desktop(Resources resources, std::optional<std::string> first_argument, std::string activation);
  ~Desktop() override;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  Window* create_main_window(Events& events, PixelSize size) override;
  TextFields& text_fields() override { return fields_; }
  WebViewShell& web_views() override { return web_views_; }
  Media& media() override;
  FilePicker& file_picker() override;
  Shell& shell() override;
  Keyboard& keyboard() override;
  Clock& clock() override;
  System& system() override;
  ProfileClaim claim_profile(const std::filesystem::path& folder,
                             const std::optional<std::string>& argument) override;
  void show_error(std::string_view text, std::string_view caption) override;
  void run() override;
  void destroy_main_window() override;

  // --- For the services ---
  bool alive() const override { return window_ != nullptr && events_ != nullptr; }
  Events& events() { return *events_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  GtkOverlay* overlay() const override { return GTK_OVERLAY(overlay_); }
  GtkWidget* area_widget() const { return area_; }
  // Device pixels per GTK (logical) pixel.
  int factor() const;
  GdkRectangle to_logical(PixelRect rect) const override;
  void relayout() override;
  // The modifiers of the key press being handled, else the keyboard's now.
  GdkModifierType modifier_state() const;
  // The key whose press is being handled; Key::None between presses.
  Key pressed_key() const { return key_event_ ? key_event_->key : Key::None; }

  // Waits for the fonts of `resources_` to be registered with fontconfig.
  void fonts_ready();

  // Runs a modal dialog's own loop (`run`). A request to close the browser
  // meanwhile (a signal, the window manager's close) calls `end`, which
  // makes `run` return, before the browser is told.
  void run_modal(const std::function<void()>& run, std::function<void()> end);

  struct Impl;
  friend struct Impl;

 private:

  Resources resources_;
  std::future<bool> fonts_;
  std::optional<std::string> first_argument_;
  // How this start was launched: its startup-notification id or
  // xdg-activation token, read before GTK takes it from the environment.
  std::string activation_;
  ProfileInstance instance_;
  Events* events_ = nullptr;
  GtkWidget* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* area_ = nullptr;
  Fields fields_{*this};
  WebViews web_views_{*this};
  std::unique_ptr<Impl> impl_;
  struct KeyEvent {
    GdkModifierType state;
    Key key;
  };
  std::optional<KeyEvent> key_event_;
};

}  // namespace lumarind::gtk
