/*
 * Reads, checks and writes the user's settings as JSON. Loading goes from a bounded file read
 * through a shallow SAX build to read_fields, which works on a record already holding the
 * defaults, so one bad value does not cost the others. Default and loaded shortcuts both have to
 * pass make_shortcut. Saving does not recheck the record: a value outside the loader's rules is
 * written as it is and then changed or dropped at the next load.
 */
#include "preferences/preferences.h"

#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "address/address.h"
#include "config/build_settings.h"
#include "utf8/utf8.h"
#include "url/url.h"

namespace lumarind {

namespace {

using Json = nlohmann::json;

// Builds a JSON value through nlohmann's SAX interface, for two reasons: only
// the first three levels (object, "links", one entry) matter, so deeper
// containers become null and a deeply nested file costs nothing; and an
// integer literal too long for 64 bits stays an integer (clamped to the 64-bit
// range) instead of turning into a float, so it is capped like any other.
class ShallowBuilder {
 public:
  static constexpr std::size_t kept_depth = 3;

  Json& result() { return root_; }

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Json::number_integer_t value) { return put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
  bool number_float(Json::number_float_t value, const std::string& lexeme) {
    // A float without a point or exponent is an integer too long for 64 bits. 99999999999999999999
    // becomes the largest unsigned value, which read_fields caps for "orbit"; a negative one
    // becomes the smallest signed value, which non_negative_integer refuses.
    if (lexeme.find_first_of(".eE") == std::string::npos) {
      if (!lexeme.empty() && lexeme[0] == '-') {
        return put(std::numeric_limits<Json::number_integer_t>::min());
      }
      return put(std::numeric_limits<Json::number_unsigned_t>::max());
    }
    return put(value);
  }
  bool string(std::string& value) { return put(std::move(value)); }
  bool binary(Json::binary_t&) { return put(nullptr); }
  bool key(std::string& name) {
    // One string serves all levels, because in JSON a key's value follows it directly and place()
    // uses the key before another can arrive.
    if (skipped_ == 0) key_ = std::move(name);
    return true;
  }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  // Makes the slot for the next value. In an array each call appends, so it must run once per
  // value; in an object a repeated key gets the same slot, so the last value wins. The pointers on
  // the stack stay valid because only the innermost open container grows.
  Json* place() {
    if (stack_.empty()) return &root_;
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(nullptr);
      return &parent.back();
    }
    return &parent[key_];
  }
  bool put(Json value) {
    if (skipped_ == 0) *place() = std::move(value);
    return true;
  }
  bool open(Json container) {
    if (skipped_ > 0 || stack_.size() == kept_depth) {
      // Only the outermost dropped container leaves a null; those inside it just raise the count,
      // which close() brings down again. In {"links":[["a",[1]]]} the [1] becomes null, and
      // read_fields then passes over that entry.
      if (skipped_++ == 0) *place() = nullptr;
      return true;
    }
    Json* slot = place();
    *slot = std::move(container);
    stack_.push_back(slot);
    return true;
  }
  bool close() {
    if (skipped_ > 0) {
      --skipped_;
    } else if (!stack_.empty()) {
      stack_.pop_back();
    }
    return true;
  }

  Json root_;
  std::vector<Json*> stack_;
  std::string key_;
  std::size_t skipped_ = 0;
};

// A JSON integer that is not negative, as an unsigned value.
std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {  // "-0"
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

void read_fields(const Json& root, Preferences& out) {
  if (!root.is_object()) return;
  if (auto it = root.find("theme"); it != root.end()) {
    const auto theme = non_negative_integer(*it);
    // A theme of the wrong type or out of range is set to 0, while the other fields keep what they
    // held when their value is unusable.
    out.theme = theme && *theme < theme_count ? static_cast<std::uint32_t>(*theme) : 0;
  }
  if (auto it = root.find("motion"); it != root.end() && it->is_boolean()) {
    out.motion = it->get<bool>();
  }
  if (auto it = root.find("notes"); it != root.end() && it->is_string()) {
    const auto& notes = it->get_ref<const std::string&>();
    // substr counts bytes but the limit is in characters, so the limit is first turned into a byte
    // length.
    out.notes = notes.substr(0, utf8::prefix_bytes(notes, max_notes_chars));
  }
  if (auto it = root.find("orbit"); it != root.end()) {
    if (const auto orbit = non_negative_integer(*it)) {
      // The cap is applied in 64 bits, before narrowing: 4294967301 gives 99999, where a plain
      // cast would give 5.
      out.orbit = static_cast<std::uint32_t>(std::min<std::uint64_t>(*orbit, max_orbit_score));
    }
  }
  if (auto it = root.find("links"); it != root.end() && it->is_array()) {
    // Once an array is present the defaults go, so an empty list stays empty. A missing or
    // mistyped "links" keeps them.
    out.links.clear();
    // The limit counts entries examined, not kept: of 101 entries with the first one bad, at most
    // 99 survive.
    const std::size_t looked_at = std::min(it->size(), max_shortcuts);
    for (std::size_t i = 0; i < looked_at; ++i) {
      const Json& entry = (*it)[i];
      if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string() || !entry[1].is_string()) {
        continue;
      }
      if (auto shortcut = make_shortcut(entry[0].get_ref<const std::string&>(),
                                        entry[1].get_ref<const std::string&>())) {
        out.links.push_back(std::move(*shortcut));
      }
    }
  }
}

}  // namespace

std::optional<Shortcut> make_shortcut(std::string_view name, std::string_view address) {
  if (!utf8::is_valid(name) || !utf8::is_valid(address)) return std::nullopt;
  // Trimming comes before the empty and length checks, so surrounding white space counts towards
  // neither. The name is limited in characters, the address in bytes.
  name = utf8::trim_if(name, is_unicode_white_space);
  address = utf8::trim_if(address, is_unicode_white_space);
  if (name.empty() || address.empty() || address.size() > max_shortcut_address_bytes) {
    return std::nullopt;
  }
  if (utf8::count_scalars(name) > max_shortcut_name_chars) return std::nullopt;
  if (utf8::any_of(address,
                   [](char32_t c) { return is_unicode_white_space(c) || utf8::is_control(c); })) {
    return std::nullopt;
  }
  if (utf8::any_of(name, utf8::is_control)) return std::nullopt;
  std::string full(address);
  if (address.find("://") == std::string_view::npos) full = "https://" + full;
  if (!is_allowed_address(full)) return std::nullopt;
  const auto parsed = url::parse(full);
  if (!parsed) return std::nullopt;
  std::string normalized = parsed->href();
  // Percent-encoding can lengthen the address; one the loader would refuse
  // is refused now rather than lost at the next start.
  if (normalized.size() > max_shortcut_address_bytes) return std::nullopt;
  return Shortcut{std::string(name), std::move(normalized)};
}

// An address that make_shortcut refuses is left out silently. This runs for every
// default-constructed Preferences, as the initialiser of its links.
std::vector<Shortcut> default_shortcuts() {
  const std::pair<std::string_view, std::string_view> defaults[] = {
      {"KOVA", config::kova_base},
      {"YouTube", config::shortcut_youtube},
      {"Spotify", config::shortcut_spotify},
      {"GitHub", config::shortcut_github},
  };
  std::vector<Shortcut> links;
  for (const auto& [name, address] : defaults) {
    if (auto shortcut = make_shortcut(name, address)) links.push_back(std::move(*shortcut));
  }
  return links;
}

Preferences parse_preferences(std::string_view bytes) {
  Preferences out;
  if (bytes.size() > max_preferences_bytes || !utf8::is_valid(bytes)) return out;
  try {
    ShallowBuilder builder;
    // The whole text must parse before any field is read, so a syntax error at the very end still
    // gives the defaults.
    if (!Json::sax_parse(bytes, &builder)) return out;
    read_fields(builder.result(), out);
  } catch (const std::exception&) {
    // out may be partly filled when something throws, so a fresh record is returned instead.
    return Preferences{};
  }
  return out;
}

Preferences load_preferences(const std::filesystem::path& profile) {
  const files::ReadOutcome file =
      files::read_bounded(profile / preferences_file_name, max_preferences_bytes);
  if (!file || file.larger) return Preferences{};
  return parse_preferences(file.bytes);
}

std::string serialize_preferences(const Preferences& preferences) {
  Json links = Json::array();
  for (const Shortcut& shortcut : preferences.links) {
    // Each shortcut is a two-element array, name first, which is the shape read_fields expects.
    links.push_back(Json::array({shortcut.name, shortcut.address}));
  }
  // nlohmann's objects are ordered by key, which is the order the file lists.
  Json root = Json::object();
  root["links"] = std::move(links);
  root["motion"] = preferences.motion;
  root["notes"] = preferences.notes;
  root["orbit"] = preferences.orbit;
  root["theme"] = preferences.theme;
  // Replacing ill-formed UTF-8 keeps the writer from throwing and the file
  // loadable.
  return root.dump(-1, ' ', false, Json::error_handler_t::replace);
}

files::WriteOutcome save_preferences(const std::filesystem::path& profile,
                                     const Preferences& preferences) {
  std::string text;
  try {
    text = serialize_preferences(preferences);
  } catch (const std::exception&) {
    // Any exception while building the text is reported as ENOMEM, and the file on disk has not
    // been touched yet.
    return {files::error_from_code(ENOMEM)};
  }
  return files::replace_file(profile, preferences_file_name, preferences_temp_prefix, text);
}

}  // namespace lumarind
