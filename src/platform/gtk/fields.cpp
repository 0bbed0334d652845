// The five native text fields over the painted boxes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gtk/internal.h"
#include "utf8/utf8.h"

namespace lumarind::gtk {

// Tells a field's signal handlers which Fields object and which index they serve. `made` allocates
// one per field and passes its raw address to g_signal_connect, so it must outlive those
// connections; `Fields::destroy` disconnects both handlers before it drops the context.
struct InsertContext {
  Fields* fields;
  std::size_t field;
};

namespace {

bool multi_line(std::size_t field) { return text_field_specs[field].multi_line; }

// Formats a colour for CSS: 0xFF1A2B3C gives "#1a2b3c". The mask drops the top byte, which keeps
// the result at seven characters plus the terminator, exactly the size of the buffer.
std::string css_colour(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

// The limit counts UTF-16 units, as an edit control's does: an insertion
// that would pass it keeps the part that fits.
void on_entry_insert(GtkEditable* editable, const gchar* text, gint length, gint* position,
                     gpointer data) {
  auto* context = static_cast<InsertContext*>(data);
  const std::string_view inserted(text, length < 0 ? std::strlen(text) : std::size_t(length));
  const std::size_t limit = text_field_specs[context->field].limit;
  // This runs before the entry's own insertion, so the count covers the old text alone. With a
  // limit of 10 and 8 units used, room is 2 and an insertion of three ASCII letters is cut to two.
  const std::size_t used = utf16_units(gtk_entry_get_text(GTK_ENTRY(editable)), false);
  const std::size_t room = used >= limit ? 0 : limit - used;
  const std::size_t fits = fitting_prefix(inserted, room, false);
  if (fits == inserted.size()) return;
  // Stopping the emission keeps the entry from inserting the whole text after this handler
  // returns; the part that fits is put in below instead.
  g_signal_stop_emission_by_name(editable, "insert-text");
  if (fits == 0) return;
  // Inserting emits "insert-text" again. Without the block the call would enter this handler a
  // second time and measure the cut piece anew. `position` is passed on, so the caller still gets
  // the caret place after the inserted part.
  g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(&on_entry_insert), data);
  gtk_editable_insert_text(editable, text, static_cast<gint>(fits), position);
  g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(&on_entry_insert), data);
}

// The same limit for the multi-line field. A text view has no text to read in place, so the
// buffer's content is copied out, counted and freed on every insertion.
void on_buffer_insert(GtkTextBuffer* buffer, GtkTextIter* where, const gchar* text, gint length,
                      gpointer data) {
  auto* context = static_cast<InsertContext*>(data);
  const std::string_view inserted(text, length < 0 ? std::strlen(text) : std::size_t(length));
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* all = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  const std::size_t used = utf16_units(all, true);
  g_free(all);
  const std::size_t limit = text_field_specs[context->field].limit;
  const std::size_t room = used >= limit ? 0 : limit - used;
  const std::size_t fits = fitting_prefix(inserted, room, true);
  if (fits == inserted.size()) return;
  g_signal_stop_emission_by_name(buffer, "insert-text");
  if (fits == 0) return;
  g_signal_handlers_block_by_func(buffer, reinterpret_cast<gpointer>(&on_buffer_insert), data);
  // `where` is the iterator of the stopped emission. The nested insertion moves it past the new
  // text and keeps it valid for whoever started the outer insertion.
  gtk_text_buffer_insert(buffer, where, text, static_cast<gint>(fits));
  g_signal_handlers_unblock_by_func(buffer, reinterpret_cast<gpointer>(&on_buffer_insert), data);
}

// Reports an edit by the user. `set_text` blocks this handler while it replaces the text and sends
// its own single report, and nothing is reported once the window is gone.
void on_changed(GObject*, gpointer data) {
  auto* context = static_cast<InsertContext*>(data);
  Desktop& desktop = context->fields->desktop();
  if (desktop.alive()) desktop.events().on_field_changed(context->field);
}

}  // namespace

void Fields::create(GtkOverlay* overlay) { overlay_ = overlay; }

// A field's widgets are made when the browser first fills it with text or
// focuses it, or shows it once the window's first frame is on the screen: the
// first entry costs GTK its fonts and styles, and an empty field over its
// painted box looks the same as none.
Fields::Field* Fields::made(std::size_t i) {
  // A null result means a bad index or no overlay, that is, before `create` or after `destroy`.
  // Callers that have checked both may use the result without a test.
  if (i >= text_field_count || overlay_ == nullptr) return nullptr;
  Field& f = fields_[i];
  if (f.outer != nullptr) return &f;
  // Blocks until the font files are registered, so the first field already finds Inter when GTK
  // looks up its font.
  desktop_.fonts_ready();
  f.context = std::make_shared<InsertContext>(InsertContext{this, i});
  if (multi_line(i)) {
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(view), FALSE);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    // The view needs its own show call: showing `outer` later makes the scrolled window visible
    // but not its child.
    gtk_widget_show(view);
    f.outer = scrolled;
    f.editor = view;
    f.text_source = G_OBJECT(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
    f.insert_handler = g_signal_connect(f.text_source, "insert-text", G_CALLBACK(&on_buffer_insert),
                                        f.context.get());
  } else {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
    // Pasted lines: only the first is kept, as a single-line edit control does.
    g_object_set(entry, "truncate-multiline", TRUE, nullptr);
    f.outer = entry;
    f.editor = entry;
    f.text_source = G_OBJECT(entry);
    f.insert_handler =
        g_signal_connect(entry, "insert-text", G_CALLBACK(&on_entry_insert), f.context.get());
  }
  f.changed_handler =
      g_signal_connect(f.text_source, "changed", G_CALLBACK(&on_changed), f.context.get());
  gtk_widget_set_name(f.editor, ("lumarind-field-" + std::to_string(i)).c_str());
  f.css = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(f.editor), GTK_STYLE_PROVIDER(f.css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // A provider added to a style context applies to that widget alone and is not passed down, so
  // the scrolled window needs it as well as the view inside it.
  if (f.outer != f.editor) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(f.outer), GTK_STYLE_PROVIDER(f.css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Zero means no size was asked for yet. A size given to `set_font_pixel_size` before the widgets
  // existed is kept; otherwise the field's specification supplies it.
  if (f.font_pixels == 0) f.font_pixels = static_cast<int>(text_field_specs[i].font_size);
  // Has to follow the creation of `f.css`, because apply_style returns at once without a provider.
  apply_style(i);
  gtk_widget_set_no_show_all(f.outer, TRUE);
  gtk_overlay_add_overlay(overlay_, f.outer);
  // `place` may have run before the widgets existed. Its rectangle and flag are already in the
  // field, so the widget is shown here and laid out at that rectangle.
  if (f.shown) {
    gtk_widget_show(f.outer);
    desktop_.relayout();
  }
  return &f;
}

// Runs once the first frame is out. The flag makes later `place` calls create their widgets at
// once; the loop catches up with fields placed earlier and leaves hidden ones unmade.
void Fields::first_frame_shown() {
  frame_shown_ = true;
  for (std::size_t i = 0; i < text_field_count; ++i) {
    if (fields_[i].shown) made(i);
  }
}

// Must run while the window's widgets still exist, since the handlers are disconnected from live
// objects. The widgets themselves go with the window. Resetting each Field also forgets its
// rectangle, font size and shown flag, so a later window starts afresh.
void Fields::destroy() {
  for (Field& f : fields_) {
    if (f.text_source != nullptr) {
      g_signal_handler_disconnect(f.text_source, f.changed_handler);
      g_signal_handler_disconnect(f.text_source, f.insert_handler);
    }
    if (f.css != nullptr) g_object_unref(f.css);
    f.context.reset();
    f = Field{};
  }
  overlay_ = nullptr;
  frame_shown_ = false;
}

// Rebuilds the whole style sheet of one field. The font size is kept in device pixels while CSS
// counts logical ones: 30 pixels at factor 2 become 15. The lower bound of 1 keeps a zero or
// negative size out of the sheet.
void Fields::apply_style(std::size_t i) {
  Field& f = fields_[i];
  if (f.css == nullptr) return;
  const TextFieldSpec& spec = text_field_specs[i];
  const double px = static_cast<double>(std::max(f.font_pixels, 1)) / desktop_.factor();
  const std::string background = css_colour(spec.background);
  const std::string colour = css_colour(text_field_colour);
  char size[32];
  std::snprintf(size, sizeof size, "%.3fpx", px);
  const std::string css =
      "* { font-family: Inter, sans-serif; font-weight: 400; font-size: " + std::string(size) +
      "; color: " + colour + "; caret-color: " + colour + "; background-color: " + background +
      "; background-image: none; border: none; box-shadow: none; outline: none;"
      " padding: 0; margin: 0; min-height: 0; border-radius: 0; }"
      " text { background-color: " +
      background + "; }";
  gtk_css_provider_load_from_data(f.css, css.c_str(), -1, nullptr);
}

void Fields::rescale() {
  for (std::size_t i = 0; i < text_field_count; ++i) apply_style(i);
}

// Matches the inner editor, not the overlay child, because the editor is the widget that holds the
// keyboard focus. A null widget is turned away first, as it would equal the editor of a field not
// made yet.
std::optional<std::size_t> Fields::field_of(const GtkWidget* widget) const {
  if (widget == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < text_field_count; ++i) {
    if (fields_[i].editor == widget) return i;
  }
  return std::nullopt;
}

// Answers the overlay's layout query from the stored device-pixel rectangle. False means the child
// is not a field, which lets the caller ask the web views next.
bool Fields::placement(const GtkWidget* child, GdkRectangle& rect) const {
  for (const Field& f : fields_) {
    if (f.outer == child && child != nullptr) {
      rect = desktop_.to_logical(f.rect);
      return true;
    }
  }
  return false;
}

// Returns the text as the widget holds it, with the buffer's own line ends, and an empty string
// for a field not made yet. `select` works on this form because GTK's offsets refer to it.
std::string Fields::raw_text(std::size_t i) const {
  const Field& f = fields_[i];
  if (f.editor == nullptr) return {};
  if (!multi_line(i)) return gtk_entry_get_text(GTK_ENTRY(f.editor));
  GtkTextBuffer* buffer = GTK_TEXT_BUFFER(f.text_source);
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* all = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  std::string text = all != nullptr ? all : "";
  g_free(all);
  return text;
}

void Fields::set_text(std::size_t i, std::string_view text) {
  if (i >= text_field_count || overlay_ == nullptr) return;
  if (text.empty() && fields_[i].outer == nullptr) {
    // The field starts empty when it is made.
    if (desktop_.alive()) desktop_.events().on_field_changed(i);
    return;
  }
  // Dereferencing is allowed here: the index and the overlay were checked at the top, and those
  // are the two cases in which `made` returns null.
  Field& f = *made(i);
  std::string valid = utf8::to_valid(text);
  if (multi_line(i)) valid = to_lf(valid);
  // One change report, as SetWindowText sends one EN_CHANGE.
  g_signal_handler_block(f.text_source, f.changed_handler);
  if (multi_line(i)) {
    // Emptying the buffer first lets the limit handler count zero units used, so the new text gets
    // the field's full limit. That handler stays connected, so text set by the program is cut to
    // the limit like typed text.
    gtk_text_buffer_set_text(GTK_TEXT_BUFFER(f.text_source), "", 0);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(GTK_TEXT_BUFFER(f.text_source), &start);
    gtk_text_buffer_insert(GTK_TEXT_BUFFER(f.text_source), &start, valid.data(),
                           static_cast<gint>(valid.size()));
  } else {
    gtk_editable_delete_text(GTK_EDITABLE(f.editor), 0, -1);
    gint position = 0;
    gtk_editable_insert_text(GTK_EDITABLE(f.editor), valid.data(), static_cast<gint>(valid.size()),
                             &position);
  }
  g_signal_handler_unblock(f.text_source, f.changed_handler);
  // The blocked "changed" signals are lost, not queued, so this call is the one report of the new
  // text, sent after the text is complete.
  if (desktop_.alive()) desktop_.events().on_field_changed(i);
}

// Line ends are LF inside the widget and CRLF outside: `set_text` converts on the way in and this
// converts back for the multi-line field.
std::string Fields::text(std::size_t i) const {
  if (i >= text_field_count) return {};
  const std::string raw = raw_text(i);
  return multi_line(i) ? to_crlf(raw) : raw;
}

void Fields::place(std::size_t i, PixelRect rect) {
  if (i >= text_field_count || overlay_ == nullptr) return;
  Field& f = fields_[i];
  // Stored before the widget is shown or laid out, because the layout pass reads it back through
  // `placement`.
  f.rect = rect;
  f.shown = true;
  if (f.outer == nullptr) {
    if (frame_shown_) made(i);  // shows it
    return;
  }
  gtk_widget_show(f.outer);
  // Showing a widget that is already visible starts no layout, so a field that merely moved needs
  // this request.
  desktop_.relayout();
}

// The rectangle and the text stay as they are. Clearing the flag also keeps `first_frame_shown`
// from making a field that was hidden again before the first frame.
void Fields::hide(std::size_t i) {
  if (i >= text_field_count) return;
  fields_[i].shown = false;
  if (fields_[i].outer != nullptr) gtk_widget_hide(fields_[i].outer);
}

void Fields::focus(std::size_t i) {
  const Field* f = made(i);
  if (f == nullptr) return;
  GtkWidget* editor = f->editor;
  if (!multi_line(i)) {
    // Focusing an entry selects its text; the browser places the selection.
    const gint start = gtk_editable_get_position(GTK_EDITABLE(editor));
    gtk_widget_grab_focus(editor);
    gtk_editable_select_region(GTK_EDITABLE(editor), start, start);
    return;
  }
  gtk_widget_grab_focus(editor);
}

// Asks whether the editor is its window's focus widget, which stays true while the window itself
// is inactive.
bool Fields::has_focus(std::size_t i) const {
  if (i >= text_field_count || fields_[i].editor == nullptr) return false;
  return gtk_widget_is_focus(fields_[i].editor) != FALSE;
}

void Fields::select(std::size_t i, std::size_t start, std::optional<std::size_t> end) {
  if (i >= text_field_count || fields_[i].editor == nullptr) return;
  const Field& f = fields_[i];
  const bool crlf = multi_line(i);
  const std::string raw = raw_text(i);
  const std::size_t length = utf8::count_scalars(raw);
  // Converts UTF-16 unit offsets to the character offsets GTK uses, clipped to the text's length.
  // A character outside the basic plane is two units but one character, so the two counts can
  // differ.
  const auto at = [&](std::size_t units) {
    return std::min(char_index_at_units(raw, units, crlf), length);
  };
  const std::size_t first = at(start);
  // Without an end the selection runs to the end of the text. An end before the start is raised to
  // it: positions 4 and 2 give an empty selection at 4.
  const std::size_t last = end ? std::max(at(*end), first) : length;
  if (!crlf) {
    gtk_editable_select_region(GTK_EDITABLE(f.editor), static_cast<gint>(first),
                               static_cast<gint>(last));
    return;
  }
  GtkTextBuffer* buffer = GTK_TEXT_BUFFER(f.text_source);
  GtkTextIter a;
  GtkTextIter b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, static_cast<gint>(first));
  gtk_text_buffer_get_iter_at_offset(buffer, &b, static_cast<gint>(last));
  // The caret sits at the selection's end, as EM_SETSEL leaves it.
  gtk_text_buffer_select_range(buffer, &b, &a);
  // Comes after the selection, which has moved the insert mark to its end; the view then scrolls
  // just far enough to show the caret.
  gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(f.editor), gtk_text_buffer_get_insert(buffer));
}

// May be called before the widgets exist: apply_style then does nothing, and `made` picks up the
// stored size.
void Fields::set_font_pixel_size(std::size_t i, int pixels) {
  if (i >= text_field_count) return;
  fields_[i].font_pixels = pixels;
  apply_style(i);
}

}  // namespace lumarind::gtk
