// The five native text fields, as EDIT controls behave: a selection, a
// length limit in UTF-16 units, the keys an edit control handles itself.
#include <algorithm>

#include "platform/headless/state.h"
#include "utf8/utf8.h"

namespace lumarind {

namespace {

// The text of a native field: UTF-8 in (up to a NUL, as window texts end) and
// out, kept by character.
std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    pos += d.length;
    // Window texts end at the first NUL.
    if (d.code_point == 0) break;
    out.push_back(d.code_point);
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) utf8::append(out, c);
  return out;
}

// A character's length in UTF-16 code units, the unit native edit controls count in.
std::size_t utf16_units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

std::size_t utf16_length(std::u32string_view text) {
  std::size_t units = 0;
  for (char32_t c : text) units += utf16_units(c);
  return units;
}

// The character index at a position in UTF-16 units; a position inside a
// surrogate pair falls before the pair, one past the end at the end.
std::size_t index_at_units(std::u32string_view text, std::size_t units) {
  std::size_t index = 0;
  for (std::size_t seen = 0; index < text.size(); ++index) {
    seen += utf16_units(text[index]);
    if (seen > units) break;
  }
  return index;
}

// The character an unmodified or shifted key types on a US layout.
std::optional<char32_t> typed_character(Key key, bool shift) {
  const auto code = static_cast<std::uint16_t>(key);
  if (code >= 'A' && code <= 'Z') {
    return static_cast<char32_t>(shift ? code : code - 'A' + 'a');
  }
  if (code >= '0' && code <= '9') {
    static constexpr char32_t shifted[] = U")!@#$%^&*(";
    return shift ? shifted[code - '0'] : static_cast<char32_t>(code);
  }
  if (key == Key::Space) return U' ';
  if (key == Key::OemComma) return shift ? U'<' : U',';
  return std::nullopt;
}

class HeadlessFields final : public TextFields {
 public:
  explicit HeadlessFields(HeadlessPlatform::Impl& p) : p_(p) {}

  void set_text(std::size_t field, std::string_view text) override {
    if (field >= text_field_count || !p_.alive_window()) return;
    auto& f = p_.fields[field];
    f.text = decode(text);
    f.selection_start = f.selection_end = 0;
    p_.report_change(field);
  }
  std::string text(std::size_t field) const override {
    if (field >= text_field_count) return {};
    return encode(p_.fields[field].text);
  }
  void place(std::size_t field, PixelRect rect) override {
    if (field >= text_field_count || !p_.alive_window()) return;
    p_.fields[field].rect = rect;
    p_.fields[field].visible = true;
  }
  void hide(std::size_t field) override {
    if (field >= text_field_count) return;
    p_.fields[field].visible = false;
    // Hiding the focused control hands the focus to its parent.
    if (p_.holder == FocusHolder::Field && p_.focus_field == field) {
      p_.set_focus(p_.alive_window() ? FocusHolder::MainWindow : FocusHolder::Nothing, 0, nullptr);
    }
  }
  void focus(std::size_t field) override {
    if (field >= text_field_count || !p_.alive_window()) return;
    p_.set_focus(FocusHolder::Field, field, nullptr);
  }
  bool has_focus(std::size_t field) const override {
    return p_.holder == FocusHolder::Field && p_.focus_field == field;
  }
  void select(std::size_t field, std::size_t start, std::optional<std::size_t> end) override {
    if (field >= text_field_count) return;
    auto& f = p_.fields[field];
    // Positions come in UTF-16 units; the text is kept by character.
    const std::size_t len = f.text.size();
    std::size_t a = index_at_units(f.text, start);
    std::size_t b = end ? index_at_units(f.text, *end) : len;
    if (a > b) std::swap(a, b);
    f.selection_start = a;
    f.selection_end = b;
  }
  void set_font_pixel_size(std::size_t field, int pixels) override {
    if (field < text_field_count) p_.fields[field].font_pixels = pixels;
  }

 private:
  HeadlessPlatform::Impl& p_;
};

}  // namespace

std::unique_ptr<TextFields> make_text_fields_service(HeadlessPlatform::Impl& p) {
  return std::make_unique<HeadlessFields>(p);
}

void HeadlessPlatform::Impl::report_change(std::size_t i) {
  ++change_reports[i];
  if (alive_window()) events->on_field_changed(i);
}

// Replaces the selection with `text`, within the field's limit; false
// when nothing changed.
bool HeadlessPlatform::Impl::insert(std::size_t i, std::u32string text) {
  FieldState& f = fields[i];
  if (!text_field_specs[i].multi_line) {
    // A single-line field takes only the first line.
    const std::size_t nl = text.find_first_of(U"\r\n");
    if (nl != std::u32string::npos) text.resize(nl);
  }
  const std::size_t first = std::min(f.selection_start, f.text.size());
  const std::size_t last = std::clamp(f.selection_end, first, f.text.size());
  // The limit counts UTF-16 units, as an edit control's does.
  const std::size_t kept =
      utf16_length(f.text) - utf16_length(std::u32string_view(f.text).substr(first, last - first));
  const std::size_t limit = text_field_specs[i].limit;
  const std::size_t room = kept >= limit ? 0 : limit - kept;
  text.resize(index_at_units(text, room));
  if (text.empty() && first == last) return false;
  f.text.replace(first, last - first, text);
  f.selection_start = f.selection_end = first + text.size();
  return true;
}

// What an EDIT control does with a key-down nobody took.
void HeadlessPlatform::Impl::edit_key(std::size_t i, Key key, KeyModifiers mods) {
  FieldState& f = fields[i];
  const std::size_t len = f.text.size();
  f.selection_start = std::min(f.selection_start, len);
  f.selection_end = std::clamp(f.selection_end, f.selection_start, len);
  const bool has_selection = f.selection_start != f.selection_end;
  if (mods.alt) return;
  if (mods.ctrl) {
    if (key == letter_key('A')) {
      f.selection_start = 0;
      f.selection_end = len;
    }
    return;
  }
  switch (key) {
    case Key::Return:
      if (text_field_specs[i].multi_line && insert(i, U"\r\n")) report_change(i);
      return;
    case Key::Back:
      if (has_selection) {
        if (insert(i, U"")) report_change(i);
      } else if (f.selection_start > 0) {
        f.text.erase(f.selection_start - 1, 1);
        f.selection_start = f.selection_end = f.selection_start - 1;
        report_change(i);
      }
      return;
    case Key::Delete:
      if (has_selection) {
        if (insert(i, U"")) report_change(i);
      } else if (f.selection_start < len) {
        f.text.erase(f.selection_start, 1);
        report_change(i);
      }
      return;
    case Key::Left:
      f.selection_start = f.selection_end =
          has_selection ? f.selection_start : (f.selection_start > 0 ? f.selection_start - 1 : 0);
      return;
    case Key::Right:
      f.selection_start = f.selection_end =
          has_selection ? f.selection_end : std::min(f.selection_end + 1, len);
      return;
    case Key::Home:
      f.selection_start = f.selection_end = 0;
      return;
    case Key::End:
      f.selection_start = f.selection_end = len;
      return;
    default:
      break;
  }
  if (const auto c = typed_character(key, mods.shift)) {
    if (insert(i, std::u32string(1, *c))) report_change(i);
  }
}

bool HeadlessPlatform::type_text(std::string_view text) {
  Impl& p = *impl_;
  if (!p.alive_window() || p.holder != FocusHolder::Field) return false;
  const std::size_t i = p.focus_field;
  if (p.insert(i, decode(text))) p.report_change(i);
  return true;
}

// --- Fields ---

const HeadlessPlatform::FieldState& HeadlessPlatform::field(std::size_t index) const {
  return impl_->fields.at(std::min(index, text_field_count - 1));
}
std::string HeadlessPlatform::field_text(std::size_t index) const {
  if (index >= text_field_count) return {};
  return encode(impl_->fields[index].text);
}
std::size_t HeadlessPlatform::field_change_reports(std::size_t index) const {
  return index < text_field_count ? impl_->change_reports[index] : 0;
}

}  // namespace lumarind
