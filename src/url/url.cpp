// The WHATWG URL Standard's basic URL parser, written state by state
// (https://url.spec.whatwg.org/#concept-basic-url-parser).
//
// It walks the input's UTF-8 bytes rather than its code points: every
// delimiter the states look for is ASCII, a byte of a multi-byte sequence is
// never ASCII, and every encode set holds every non-ASCII code point, so
// percent-encoding a code point is percent-encoding each of its bytes. The
// pointer is signed because several states step back ("decrease pointer by 1").

#include "url/url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "url/codec.h"
#include "url/host.h"
#include "utf8/utf8.h"

namespace lumarind::url {

namespace {

// The end-of-file code point; every real byte is 0..255.
constexpr int eof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char ascii_lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); }

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) !=
        ascii_lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// The delimiters the states scan for, one bit each, so that a scan for any
// set of them is one table look-up per byte.
namespace delimiter {
constexpr std::uint8_t slash = 1, backslash = 2, question_mark = 4, number_sign = 8, at_sign = 16,
                       colon = 32, bracket = 64, space = 128;
}  // namespace delimiter

constexpr std::array<std::uint8_t, 256> delimiter_table = [] {
  std::array<std::uint8_t, 256> table{};
  table['/'] = delimiter::slash;
  table['\\'] = delimiter::backslash;
  table['?'] = delimiter::question_mark;
  table['#'] = delimiter::number_sign;
  table['@'] = delimiter::at_sign;
  table[':'] = delimiter::colon;
  table['['] = delimiter::bracket;
  table[']'] = delimiter::bracket;
  table[' '] = delimiter::space;
  return table;
}();

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0]))
    return;
  if (!url.path.empty()) url.path.pop_back();
}

// The parser's first steps: strips leading and trailing C0 controls and
// spaces (bytes up to 0x20 are exactly those code points) and removes every
// ASCII tab or newline. Only input that has any of them is copied.
std::string_view preprocess(std::string_view input, std::string& storage) {
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  input = input.substr(begin, end - begin);
  const auto has = [&](char c) { return std::memchr(input.data(), c, input.size()) != nullptr; };
  if (input.empty() || (!has('\t') && !has('\n') && !has('\r'))) return input;
  storage.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') storage += c;
  }
  return storage;
}

class Parser {
 public:
  // Parses into `url`, which starts empty; false on failure.
  Parser(std::string_view input, const Url* base, Url& url)
      : input_(input), base_(base), url_(url) {}

  bool run();

 private:
  int at(std::int64_t i) const {
    return (i >= 0 && static_cast<std::size_t>(i) < input_.size())
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : eof;
  }
  // The input after the pointer, and from the pointer.
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? input_.substr(next) : std::string_view();
  }
  std::string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here < input_.size() ? input_.substr(here) : std::string_view();
  }
  bool remaining_starts_with(char c) const {
    const auto rest = remaining();
    return !rest.empty() && rest[0] == c;
  }
  void set_scheme(std::string_view scheme) {
    url_.scheme = scheme;
    special_ = is_special_scheme(url_.scheme);
  }
  // A delimiter that ends the authority, host, port and path states.
  bool ends_component(int c) const {
    return c == eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }
  // The delimiters that end the authority, host, port and path states.
  std::uint8_t component_ends() const {
    using namespace delimiter;
    return slash | question_mark | number_sign | (special_ ? backslash : 0);
  }
  // The bytes from the pointer up to (not including) the first delimiter of
  // `stops`, at least one: a state that only collects or encodes bytes takes
  // such a run in one step, as many single steps would.
  std::string_view run_until(std::uint8_t stops) const {
    const auto rest = from_pointer();
    std::size_t n = 1;
    while (n < rest.size() && !(delimiter_table[static_cast<unsigned char>(rest[n])] & stops)) ++n;
    return rest.substr(0, n);
  }
  void step_over(std::string_view run) { pointer_ += static_cast<std::int64_t>(run.size()) - 1; }

  std::string_view input_;
  const Url* base_;
  Url& url_;
  bool special_ = false;  // whether url_'s scheme is special
  State state_ = State::SchemeStart;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::int64_t pointer_ = 0;
};

bool Parser::run() {
  const bool has_base = base_ != nullptr;
  for (;; ++pointer_) {
    const int c = at(pointer_);
    switch (state_) {
      // https://url.spec.whatwg.org/#scheme-start-state
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_ += ascii_lower(c);
          state_ = State::Scheme;
        } else {
          state_ = State::NoScheme;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#scheme-state
      case State::Scheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer_ += ascii_lower(c);
        } else if (c == ':') {
          set_scheme(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::File;
          } else if (special_ && has_base && base_->scheme == url_.scheme) {
            state_ = State::SpecialRelativeOrAuthority;
          } else if (special_) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++pointer_;
          } else {
            url_.has_opaque_path = true;
            state_ = State::OpaquePath;
          }
        } else {
          buffer_.clear();
          state_ = State::NoScheme;
          pointer_ = -1;
        }
        break;

      // https://url.spec.whatwg.org/#no-scheme-state
      case State::NoScheme:
        if (!has_base || (base_->has_opaque_path && c != '#')) return false;
        if (base_->has_opaque_path && c == '#') {
          set_scheme(base_->scheme);
          url_.has_opaque_path = true;
          url_.opaque_path = base_->opaque_path;
          url_.query = base_->query;
          url_.fragment = "";
          state_ = State::Fragment;
        } else if (base_->scheme != "file") {
          state_ = State::Relative;
          --pointer_;
        } else {
          state_ = State::File;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#special-relative-or-authority-state
      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = State::Relative;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#path-or-authority-state
      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#relative-state
      case State::Relative:
        set_scheme(base_->scheme);
        if (c == '/' || (special_ && c == '\\')) {
          state_ = State::RelativeSlash;
        } else {
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = "";
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment = "";
            state_ = State::Fragment;
          } else if (c != eof) {
            url_.query.reset();
            shorten_path(url_);
            state_ = State::Path;
            --pointer_;
          }
        }
        break;

      // https://url.spec.whatwg.org/#relative-slash-state
      case State::RelativeSlash:
        if (special_ && (c == '/' || c == '\\')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = State::Authority;
        } else {
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#special-authority-slashes-state
      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++pointer_;
        } else {
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#authority-state
      case State::Authority:
        if (c == '@') {
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (const char byte : buffer_) {
            if (byte == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode_byte(static_cast<unsigned char>(byte), EncodeSet::Userinfo,
                                password_token_seen_ ? url_.password : url_.username);
          }
          buffer_.clear();
        } else if (ends_component(c)) {
          if (at_sign_seen_ && buffer_.empty()) return false;
          pointer_ -= static_cast<std::int64_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          const auto run = run_until(delimiter::at_sign | component_ends());
          buffer_ += run;
          step_over(run);
        }
        break;

      // https://url.spec.whatwg.org/#host-state
      case State::Host:
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return false;
          auto host = parse_host(buffer_, !special_);
          if (!host) return false;
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::Port;
        } else if (ends_component(c)) {
          --pointer_;
          if (special_ && buffer_.empty()) return false;
          auto host = parse_host(buffer_, !special_);
          if (!host) return false;
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::PathStart;
        } else if (c == '[' || c == ']') {
          inside_brackets_ = c == '[';
          buffer_ += static_cast<char>(c);
        } else {
          const auto run = run_until(delimiter::colon | delimiter::bracket | component_ends());
          buffer_ += run;
          step_over(run);
        }
        break;

      // https://url.spec.whatwg.org/#port-state
      case State::Port:
        if (is_ascii_digit(c)) {
          buffer_ += static_cast<char>(c);
        } else if (ends_component(c)) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (const char digit : buffer_) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              if (port > 65535) return false;
            }
            const auto value = static_cast<std::uint16_t>(port);
            if (default_port(url_.scheme) == value) {
              url_.port.reset();
            } else {
              url_.port = value;
            }
            buffer_.clear();
          }
          state_ = State::PathStart;
          --pointer_;
        } else {
          return false;
        }
        break;

      // https://url.spec.whatwg.org/#file-state
      case State::File:
        set_scheme("file");
        url_.host = Domain{};
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else if (has_base && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = "";
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment = "";
            state_ = State::Fragment;
          } else if (c != eof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path(url_);
            } else {
              url_.path.clear();
            }
            state_ = State::Path;
            --pointer_;
          }
        } else {
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#file-slash-state
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          if (has_base && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
              url_.path.push_back(base_->path[0]);
            }
          }
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#file-host-state
      case State::FileHost:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // The buffer is kept: the path state takes it as the first segment.
            state_ = State::Path;
          } else if (buffer_.empty()) {
            url_.host = Domain{};
            state_ = State::PathStart;
          } else {
            auto host = parse_host(buffer_, !special_);
            if (!host) return false;
            if (const auto* domain = std::get_if<Domain>(&*host);
                domain && domain->name == "localhost")
              host = Domain{};
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::PathStart;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        break;

      // https://url.spec.whatwg.org/#path-start-state
      case State::PathStart:
        if (special_) {
          state_ = State::Path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          url_.query = "";
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::Fragment;
        } else if (c != eof) {
          state_ = State::Path;
          if (c != '/') --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#path-state
      case State::Path: {
        const bool slash = c == '/' || (special_ && c == '\\');
        if (c == eof || slash || c == '?' || c == '#') {
          // The buffer holds the segment already percent-encoded.
          if (is_double_dot_segment(buffer_)) {
            shorten_path(url_);
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot_segment(buffer_) && !slash) {
            url_.path.emplace_back();
          } else if (!is_single_dot_segment(buffer_)) {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            url_.path.push_back(buffer_);
          }
          buffer_.clear();
          if (c == '?') {
            url_.query = "";
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment = "";
            state_ = State::Fragment;
          }
        } else {
          const auto run = run_until(component_ends());
          percent_encode(run, EncodeSet::Path, buffer_);
          step_over(run);
        }
        break;
      }

      // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
      case State::OpaquePath:
        if (c == '?') {
          url_.query = "";
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::Fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is escaped so that it
          // survives their later removal.
          if (remaining_starts_with('?') || remaining_starts_with('#')) {
            url_.opaque_path += "%20";
          } else {
            url_.opaque_path += ' ';
          }
        } else if (c != eof) {
          const auto run =
              run_until(delimiter::question_mark | delimiter::number_sign | delimiter::space);
          percent_encode(run, EncodeSet::C0Control, url_.opaque_path);
          step_over(run);
        }
        break;

      // https://url.spec.whatwg.org/#query-state
      // With UTF-8 as the encoding, buffering up to the end of the query and
      // percent-encoding it then gives the same bytes as encoding each byte
      // as it comes; the query is taken in one run up to '#' or the end.
      case State::Query: {
        const auto rest = from_pointer();
        const auto hash = rest.find('#');
        percent_encode(rest.substr(0, hash), special_ ? EncodeSet::SpecialQuery : EncodeSet::Query,
                       *url_.query);
        if (hash == std::string_view::npos) return true;
        pointer_ += static_cast<std::int64_t>(hash);
        url_.fragment = "";
        state_ = State::Fragment;
        break;
      }

      // https://url.spec.whatwg.org/#fragment-state
      case State::Fragment:
        percent_encode(from_pointer(), EncodeSet::Fragment, *url_.fragment);
        return true;
    }
    if (pointer_ >= static_cast<std::int64_t>(input_.size())) break;
  }
  return true;
}

constexpr std::array<std::pair<std::string_view, std::uint16_t>, 5> special_ports{{
    {"ftp", 21},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "file" || default_port(scheme).has_value();
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& [name, port] : special_ports) {
    if (name == scheme) return port;
  }
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::optional<Url> parse(std::string_view input, const Url* base) {
  if (!utf8::is_valid(input)) return std::nullopt;
  std::string storage;
  std::optional<Url> url(std::in_place);
  if (!Parser(preprocess(input, storage), base, *url).run()) return std::nullopt;
  return url;
}

namespace {

void append_path(const Url& url, std::string& out) {
  if (url.has_opaque_path) {
    out += url.opaque_path;
    return;
  }
  for (const auto& segment : url.path) {
    out += '/';
    out += segment;
  }
}

}  // namespace

std::string Url::pathname() const {
  std::string out;
  append_path(*this, out);
  return out;
}

std::string Url::href(bool exclude_fragment) const {
  std::string out;
  // One allocation in the common case: every part's size, plus room for the
  // delimiters and a serialized IP address or port.
  std::size_t size = scheme.size() + username.size() + password.size() + opaque_path.size() + 64;
  if (const auto* domain = host ? std::get_if<Domain>(&*host) : nullptr)
    size += domain->name.size();
  if (const auto* opaque = host ? std::get_if<OpaqueHost>(&*host) : nullptr)
    size += opaque->text.size();
  for (const auto& segment : path) size += segment.size() + 1;
  if (query) size += query->size();
  if (fragment) size += fragment->size();
  out.reserve(size);
  out += scheme;
  out += ':';
  if (host) {
    out += "//";
    if (includes_credentials()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    append_host(*host, out);
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps "//" at the start of the path from reading as an authority.
    out += "/.";
  }
  append_path(*this, out);
  if (query) {
    out += '?';
    out += *query;
  }
  if (!exclude_fragment && fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    const auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
      scheme == "wss") {
    std::string out = scheme + "://" + serialize_host(*host);
    if (port) out += ':' + std::to_string(*port);
    return out;
  }
  return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_text() const {
  if (!host) return {};
  std::string out = serialize_host(*host);
  if (port) out += ':' + std::to_string(*port);
  return out;
}

std::string Url::hostname() const { return host ? serialize_host(*host) : std::string(); }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

std::string Url::search() const { return query && !query->empty() ? "?" + *query : std::string(); }

std::string Url::hash() const {
  return fragment && !fragment->empty() ? "#" + *fragment : std::string();
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    form_urlencode_bytes(name, out);
    out += '=';
    form_urlencode_bytes(value, out);
  }
  return out;
}

}  // namespace lumarind::url
