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
#include "url/scan.h"
#include "utf8/utf8.h"

namespace lumarind::url {

namespace {

// The end-of-file code point; every real byte is 0..255.
constexpr int eof = -1;

constexpr bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char ascii_lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); }

// The bytes a scheme may hold after its first letter, and which of them are
// upper case, by table.
namespace scheme_byte {
constexpr std::uint8_t any = 1, upper = 2;
}  // namespace scheme_byte

constexpr std::array<std::uint8_t, 256> scheme_byte_table = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') table[c] = scheme_byte::any;
    if (c >= 'A' && c <= 'Z') table[c] |= scheme_byte::upper;
  }
  return table;
}();

// The first `n` bytes of `text`, which has at least that many.
std::string_view first(std::string_view text, std::size_t n) { return {text.data(), n}; }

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
  if (s.empty() || s.size() > 3) return false;
  return s == "." || equals_ignoring_case(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  if (s.size() < 2 || s.size() > 6 || (s[0] != '.' && s[0] != '%')) return false;
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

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

// The default ports of the special schemes but "file", by the scheme's length,
// then its name; no_port for any other scheme. (The parser asks for each
// URL, so this stays inline, without an optional to return.)
constexpr int no_port = -1;

int special_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return 80;
      break;
    case 3:
      if (scheme == "ftp") return 21;
      if (scheme == "wss") return 443;
      break;
    case 4:
      if (scheme == "http") return 80;
      break;
    case 5:
      if (scheme == "https") return 443;
      break;
  }
  return no_port;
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
  if (detail::find_first_of<'\t', '\n', '\r'>(input) == input.size()) return input;
  storage.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') storage += c;
  }
  return storage;
}

// A path's first segment, without its leading "/".
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return path;
  const auto slash = path.find('/', 1);
  return path.substr(1, slash == std::string_view::npos ? slash : slash - 1);
}

}  // namespace

namespace detail {

// Writes the URL's href as it goes: every state appends to it or, where the
// standard copies a base URL's components, takes a prefix of the base's href.
// Since the components are written in the order the serializer reads them,
// the href is ready when the parser ends.
class Parser {
 public:
  Parser(std::string_view input, const Url* base, Url& url)
      : input_(input), base_(base), url_(url), out_(url.href_) {
    // Room for the input and for some growth from percent-encoding.
    out_.reserve(input.size() + input.size() / 2 + 16);
  }

  // Parses into the URL, which starts empty; false on failure.
  bool parse() {
    if (!run()) return false;
    finish();
    return true;
  }

 private:
  static constexpr std::size_t none = Url::none;

  int at(std::int64_t i) const {
    return (i >= 0 && static_cast<std::size_t>(i) < input_.size())
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : eof;
  }
  // The input after the pointer, and from the pointer.
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? std::string_view(input_.data() + next, input_.size() - next)
                                : std::string_view();
  }
  std::string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here < input_.size() ? std::string_view(input_.data() + here, input_.size() - here)
                                : std::string_view();
  }
  bool remaining_starts_with(char c) const {
    const auto rest = remaining();
    return !rest.empty() && rest[0] == c;
  }
  // A delimiter that ends the authority, host, port and path states.
  bool ends_component(int c) const {
    return c == eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }
  // The authority's end or an "@" in it.
  std::size_t find_authority_stop(std::string_view rest, std::size_t from) const {
    return special_ ? find_first_of<'/', '?', '#', '\\', '@'>(rest, from)
                    : find_first_of<'/', '?', '#', '@'>(rest, from);
  }
  // The end of the path segment that starts `rest`.
  std::size_t find_segment_end(std::string_view rest) const {
    return special_ ? find_first_of<'/', '?', '#', '\\'>(rest) : find_first_of<'/', '?', '#'>(rest);
  }
  // Moves the pointer to the last byte of `run`, which starts at the pointer.
  void step_over(std::string_view run) { pointer_ += static_cast<std::int64_t>(run.size()) - 1; }
  void step_by(std::size_t n) { pointer_ += static_cast<std::int64_t>(n); }

  // The scheme and its ":" are out_ so far, and the URL has no host until a
  // state starts an authority.
  void end_scheme() {
    url_.scheme_end_ = out_.size() - 1;
    const auto scheme = url_.scheme();
    file_ = scheme == "file";
    special_ = file_ || special_port(scheme) != no_port;
    url_.username_end_ = url_.host_begin_ = url_.host_end_ = url_.path_begin_ = out_.size();
  }
  void set_scheme(std::string_view scheme) {
    out_.assign(scheme);
    out_ += ':';
    end_scheme();
  }
  // "//" and, until a host follows, the empty host.
  void start_authority() {
    out_ += "//";
    url_.username_end_ = url_.host_begin_ = url_.host_end_ = url_.path_begin_ = out_.size();
    url_.host_kind_ = HostKind::Domain;
  }
  void end_host(HostKind kind) {
    url_.host_kind_ = kind;
    url_.host_end_ = url_.path_begin_ = out_.size();
  }

  // How much of the base URL a state takes over: its authority (credentials,
  // host and port, after the scheme), that and its path, or also its query.
  enum class BasePart { Authority, Path, Query };
  void copy_base(BasePart through) {
    const Url& base = *base_;
    out_.assign(base.href_, 0, base.authority_end());
    url_.scheme_end_ = base.scheme_end_;
    url_.username_end_ = base.username_end_;
    url_.host_begin_ = base.host_begin_;
    url_.host_end_ = base.host_end_;
    url_.port_ = base.port_;
    url_.host_kind_ = base.host_kind_;
    special_ = is_special_scheme(url_.scheme());
    file_ = url_.scheme() == "file";
    url_.path_begin_ = out_.size();
    if (through == BasePart::Authority) return;
    out_ += base.pathname();
    url_.opaque_path_ = base.opaque_path_;
    if (through == BasePart::Path || base.query_begin_ == none) return;
    url_.query_begin_ = out_.size();
    out_.append(base.href_, base.query_begin_, base.query_end() - base.query_begin_);
  }

  // The query and fragment start with their delimiters, which the query and
  // fragment states write with the rest: each state is entered just past its
  // delimiter, and neither encode set holds it.
  void start_query() { url_.query_begin_ = out_.size(); }
  void start_fragment() { url_.fragment_begin_ = out_.size(); }
  std::string_view from_delimiter() const {
    return input_.substr(static_cast<std::size_t>(pointer_ - 1));
  }
  // Drops a query taken over from the base; nothing follows it yet.
  void drop_query() {
    if (url_.query_begin_ == none) return;
    out_.resize(url_.query_begin_);
    url_.query_begin_ = none;
  }

  // While the path is being parsed, it is the end of out_.
  std::string_view path() const {
    return std::string_view(out_.data() + url_.path_begin_, out_.size() - url_.path_begin_);
  }

  // https://url.spec.whatwg.org/#shorten-a-urls-path
  void shorten_path() {
    const auto current = path();
    if (file_ && current.size() == 3 && is_normalized_windows_drive_letter(current.substr(1)))
      return;
    if (!current.empty()) out_.resize(out_.rfind('/'));
  }

  // The path state's "append buffer to url's path" and its dot-segment
  // steps. The segment has been written to out_ already, percent-encoded.
  void end_segment(bool slash) {
    if (segment_begin_ == none) {
      out_ += '/';
      segment_begin_ = out_.size();
    }
    const auto segment =
        std::string_view(out_.data() + segment_begin_, out_.size() - segment_begin_);
    if (is_double_dot_segment(segment)) {
      out_.resize(segment_begin_ - 1);
      shorten_path();
      if (!slash) out_ += '/';
    } else if (is_single_dot_segment(segment)) {
      out_.resize(segment_begin_ - 1);
      if (!slash) out_ += '/';
    } else if (file_ && segment_begin_ - 1 == url_.path_begin_ &&
               is_windows_drive_letter(segment)) {
      out_[segment_begin_ + 1] = ':';
    }
    segment_begin_ = none;
  }

  // https://url.spec.whatwg.org/#url-serializing, step 3: "/." keeps a
  // host-less path that starts with "//" from reading as an authority.
  void finish() {
    if (url_.has_host() || url_.opaque_path_ || !path().starts_with("//")) return;
    out_.insert(url_.path_begin_, "/.");
    url_.path_begin_ += 2;
    if (url_.query_begin_ != none) url_.query_begin_ += 2;
    if (url_.fragment_begin_ != none) url_.fragment_begin_ += 2;
  }

  bool run();

  std::string_view input_;
  const Url* base_;
  Url& url_;
  std::string& out_;      // the URL's href
  bool special_ = false;  // whether the scheme is special
  bool file_ = false;     // whether the scheme is "file"
  State state_ = State::SchemeStart;
  std::size_t segment_begin_ = none;  // the path segment being written
  std::size_t authority_end_ = 0;     // in the input, once the authority state has run
  std::int64_t pointer_ = 0;
};

bool Parser::run() {
  const bool has_base = base_ != nullptr;
  for (;; ++pointer_) {
    const int c = at(pointer_);
    switch (state_) {
      // A state that hands over to the one after it in this switch, as most
      // addresses go from the scheme's slashes to the path, falls through to
      // it with the pointer where that state reads on.

      // https://url.spec.whatwg.org/#scheme-start-state
      case State::SchemeStart:
        if (!is_ascii_alpha(c)) {
          state_ = State::NoScheme;
          --pointer_;
          break;
        }
        // The scheme state takes the letter with the rest of the scheme.
        state_ = State::Scheme;
        [[fallthrough]];

      // https://url.spec.whatwg.org/#scheme-state
      // The scheme's bytes are taken in one run, and lower-cased where they
      // need it (most schemes are lower case already); the byte after them
      // is a ":" or the input has no scheme.
      case State::Scheme: {
        const auto rest = from_pointer();
        std::size_t n = 0;
        std::uint8_t seen = 0;
        for (; n < rest.size(); ++n) {
          const auto kind = scheme_byte_table[static_cast<unsigned char>(rest[n])];
          if (!(kind & scheme_byte::any)) break;
          seen |= kind;
        }
        if (n == rest.size() || rest[n] != ':') {
          state_ = State::NoScheme;
          pointer_ = -1;
          break;
        }
        // The scheme and its ":" in one step.
        out_ += first(rest, n + 1);
        if (seen & scheme_byte::upper) {
          char* const written = out_.data();
          for (std::size_t i = 0; i < n; ++i) written[i] = ascii_lower(written[i]);
        }
        step_by(n);
        end_scheme();
        if (file_) {
          state_ = State::File;
        } else if (special_ && has_base && base_->scheme() == url_.scheme()) {
          state_ = State::SpecialRelativeOrAuthority;
        } else if (special_) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
          state_ = State::PathOrAuthority;
          ++pointer_;
        } else {
          url_.opaque_path_ = true;
          state_ = State::OpaquePath;
        }
        break;
      }

      // https://url.spec.whatwg.org/#no-scheme-state
      case State::NoScheme:
        if (!has_base || (base_->opaque_path_ && c != '#')) return false;
        if (base_->opaque_path_ && c == '#') {
          copy_base(BasePart::Query);
          start_fragment();
          state_ = State::Fragment;
        } else if (base_->scheme() != "file") {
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
        set_scheme(base_->scheme());
        if (c == '/' || (special_ && c == '\\')) {
          state_ = State::RelativeSlash;
        } else {
          copy_base(BasePart::Query);
          if (c == '?') {
            drop_query();
            start_query();
            state_ = State::Query;
          } else if (c == '#') {
            start_fragment();
            state_ = State::Fragment;
          } else if (c != eof) {
            drop_query();
            shorten_path();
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
          copy_base(BasePart::Authority);
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#special-authority-slashes-state
      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) step_by(2);
        [[fallthrough]];

      // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
      // The slashes are skipped in one step.
      case State::SpecialAuthorityIgnoreSlashes: {
        const auto rest = from_pointer();
        std::size_t n = 0;
        while (n < rest.size() && (rest[n] == '/' || rest[n] == '\\')) ++n;
        step_by(n);
        state_ = State::Authority;
        [[fallthrough]];
      }

      // https://url.spec.whatwg.org/#authority-state
      // The whole authority is taken at once. Everything before its last "@"
      // is the userinfo; an "@" inside it is percent-encoded like the rest of
      // the userinfo, which gives the "%40" the standard inserts.
      case State::Authority: {
        const auto rest = from_pointer();
        auto at_sign = std::string_view::npos;
        std::size_t end = find_authority_stop(rest, 0);
        for (; end < rest.size() && rest[end] == '@'; end = find_authority_stop(rest, end + 1))
          at_sign = end;
        const auto authority = first(rest, end);
        authority_end_ = static_cast<std::size_t>(pointer_) + end;
        start_authority();
        if (at_sign != std::string_view::npos) {
          if (at_sign + 1 == authority.size()) return false;
          const auto userinfo = authority.substr(0, at_sign);
          const auto colon = userinfo.find(':');
          percent_encode(userinfo.substr(0, colon), EncodeSet::Userinfo, out_);
          url_.username_end_ = out_.size();
          if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
            out_ += ':';
            percent_encode(userinfo.substr(colon + 1), EncodeSet::Userinfo, out_);
          }
          if (out_.size() > url_.scheme_end_ + 3) out_ += '@';
          url_.host_begin_ = url_.host_end_ = url_.path_begin_ = out_.size();
          step_by(at_sign + 1);
        }
        state_ = State::Host;
        [[fallthrough]];
      }

      // https://url.spec.whatwg.org/#host-state
      // The host is taken at once, up to a ":" outside brackets (the port
      // follows) or the end of the authority, which the authority state found.
      case State::Host: {
        const auto rest = from_pointer();
        const std::size_t end = authority_end_ - static_cast<std::size_t>(pointer_);
        bool inside_brackets = false;
        std::size_t n = 0;
        for (; (n = find_first_of<':', '[', ']'>(rest, n, end)) < end; ++n) {
          const char byte = rest[n];
          if (byte == '[') {
            inside_brackets = true;
          } else if (byte == ']') {
            inside_brackets = false;
          } else if (byte != ':' || !inside_brackets) {
            break;
          }
        }
        const bool port_follows = n < end && rest[n] == ':';
        const auto text = first(rest, n);
        if (text.empty() && (port_follows || special_)) return false;
        const auto kind = parse_host(text, !special_, out_);
        if (!kind) return false;
        end_host(*kind);
        step_by(n);
        if (!port_follows) {
          state_ = State::PathStart;
          --pointer_;
          break;
        }
        state_ = State::Port;
        step_by(1);
        [[fallthrough]];
      }

      // https://url.spec.whatwg.org/#port-state
      case State::Port: {
        const auto rest = from_pointer();
        std::size_t n = 0;
        std::uint32_t port = 0;
        for (; n < rest.size() && is_ascii_digit(static_cast<unsigned char>(rest[n])); ++n) {
          port = port * 10 + static_cast<std::uint32_t>(rest[n] - '0');
          if (port > 65535) return false;
        }
        if (n < rest.size() && !ends_component(static_cast<unsigned char>(rest[n]))) return false;
        if (n > 0 && special_port(url_.scheme()) != static_cast<int>(port)) {
          const auto value = static_cast<std::uint16_t>(port);
          char digits[5];
          const auto written = std::to_chars(digits, digits + sizeof digits, value).ptr;
          out_ += ':';
          out_.append(digits, written);
          url_.port_ = value;
          url_.path_begin_ = out_.size();
        }
        step_by(n);
        state_ = State::PathStart;
        --pointer_;
        break;
      }

      // https://url.spec.whatwg.org/#file-state
      case State::File:
        set_scheme("file");
        start_authority();
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else if (has_base && base_->scheme() == "file") {
          copy_base(BasePart::Query);
          if (c == '?') {
            drop_query();
            start_query();
            state_ = State::Query;
          } else if (c == '#') {
            start_fragment();
            state_ = State::Fragment;
          } else if (c != eof) {
            drop_query();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              out_.resize(url_.path_begin_);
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
          if (has_base && base_->scheme() == "file") {
            copy_base(BasePart::Authority);
            const auto drive = first_segment(base_->pathname());
            if (!starts_with_windows_drive_letter(from_pointer()) &&
                is_normalized_windows_drive_letter(drive)) {
              out_ += '/';
              out_ += drive;
            }
          }
          state_ = State::Path;
          --pointer_;
        }
        break;

      // https://url.spec.whatwg.org/#file-host-state
      case State::FileHost: {
        const auto rest = from_pointer();
        const auto n = find_first_of<'/', '\\', '?', '#'>(rest);
        const auto text = first(rest, n);
        if (is_windows_drive_letter(text)) {
          // The host stays empty; the path state reads the letter again as
          // the first segment.
          state_ = State::Path;
          --pointer_;
          break;
        }
        if (!text.empty()) {
          const auto start = out_.size();
          const auto kind = parse_host(text, !special_, out_);
          if (!kind) return false;
          if (std::string_view(out_).substr(start) == "localhost") out_.resize(start);
          end_host(*kind);
        }
        step_by(n);
        state_ = State::PathStart;
        --pointer_;
        break;
      }

      // https://url.spec.whatwg.org/#path-start-state
      case State::PathStart:
        if (!special_ && c == '?') {
          start_query();
          state_ = State::Query;
          break;
        }
        if (!special_ && c == '#') {
          start_fragment();
          state_ = State::Fragment;
          break;
        }
        if (!special_ && c == eof) break;
        state_ = State::Path;
        if (c == '/' || (special_ && c == '\\')) ++pointer_;
        [[fallthrough]];

      // https://url.spec.whatwg.org/#path-state
      // The state reads segment after segment itself: a segment's bytes in
      // one run, then its delimiter. Segments in a row that need nothing done
      // (see plain_segments) are copied together, up to the delimiter after
      // the last of them.
      case State::Path:
        for (;;) {
          const int d = at(pointer_);
          const bool slash = d == '/' || (special_ && d == '\\');
          if (d == eof || slash || d == '?' || d == '#') {
            end_segment(slash);
            if (d == '?') {
              start_query();
              state_ = State::Query;
            } else if (d == '#') {
              start_fragment();
              state_ = State::Fragment;
            }
            if (!slash) break;
            ++pointer_;
            continue;
          }
          // A segment starts here; the path has a "/" before it.
          const auto rest = from_pointer();
          // A file URL's first segment may be a drive letter to normalize.
          if (const auto plain = file_ ? PlainSegments{} : plain_segments(rest, special_);
              plain.size > 0) {
            // With the "/", taken from the input where it is there too.
            if (pointer_ > 0 && input_[static_cast<std::size_t>(pointer_ - 1)] == '/') {
              out_.append(rest.data() - 1, plain.size + 1);
            } else {
              out_ += '/';
              out_ += first(rest, plain.size);
            }
            // The last of them is the segment the delimiter ends.
            segment_begin_ = out_.size() - plain.size + plain.last;
            step_by(plain.size);
            continue;
          }
          out_ += '/';
          segment_begin_ = out_.size();
          const auto run = first(rest, find_segment_end(rest));
          percent_encode(run, EncodeSet::Path, out_);
          step_by(run.size());
        }
        break;

      // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
      case State::OpaquePath:
        if (c == '?') {
          start_query();
          state_ = State::Query;
        } else if (c == '#') {
          start_fragment();
          state_ = State::Fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is escaped so that it
          // survives their later removal.
          if (remaining_starts_with('?') || remaining_starts_with('#')) {
            out_ += "%20";
          } else {
            out_ += ' ';
          }
        } else if (c != eof) {
          // The run up to the next "?", "#" or space.
          const auto rest = from_pointer();
          const auto run = first(rest, find_first_of<'?', '#', ' '>(rest, 1));
          percent_encode(run, EncodeSet::C0Control, out_);
          step_over(run);
        }
        break;

      // https://url.spec.whatwg.org/#query-state
      // With UTF-8 as the encoding, buffering up to the end of the query and
      // percent-encoding it then gives the same bytes as encoding each byte
      // as it comes; the query is taken in one run up to '#' or the end.
      case State::Query: {
        const auto rest = from_delimiter();
        const auto hash = rest.find('#', 1);
        percent_encode(rest.substr(0, hash), special_ ? EncodeSet::SpecialQuery : EncodeSet::Query,
                       out_);
        if (hash == std::string_view::npos) return true;
        step_by(hash);
        start_fragment();
        state_ = State::Fragment;
        [[fallthrough]];
      }

      // https://url.spec.whatwg.org/#fragment-state
      case State::Fragment:
        percent_encode(from_delimiter(), EncodeSet::Fragment, out_);
        return true;
    }
    if (pointer_ >= static_cast<std::int64_t>(input_.size())) break;
  }
  return true;
}

}  // namespace detail

bool is_special_scheme(std::string_view scheme) {
  return scheme == "file" || special_port(scheme) != no_port;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  const auto port = special_port(scheme);
  if (port == no_port) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  // Most addresses are printable ASCII, valid and with nothing to strip.
  std::string storage;
  std::string_view text = input;
  if (!detail::is_printable_ascii(input)) {
    if (!utf8::is_valid(input)) return std::nullopt;
    text = preprocess(input, storage);
  }
  std::optional<Url> url(std::in_place);
  if (!detail::Parser(text, base, *url).parse()) return std::nullopt;
  return url;
}

bool Url::is_special() const { return is_special_scheme(scheme()); }

std::string_view Url::username() const {
  return has_host() ? view(scheme_end_ + 3, username_end_) : std::string_view();
}

std::string_view Url::password() const {
  // A ":" after the username and an "@" before the host frame the password.
  return has_host() && host_begin_ > username_end_ + 1 ? view(username_end_ + 1, host_begin_ - 1)
                                                       : std::string_view();
}

std::optional<std::string_view> Url::query() const {
  if (query_begin_ == none) return std::nullopt;
  return view(query_begin_ + 1, query_end());
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_begin_ == none) return std::nullopt;
  return view(fragment_begin_ + 1, href_.size());
}

std::string Url::origin() const {
  const auto name = scheme();
  if (name == "blob") {
    const auto inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (name == "file" || !is_special_scheme(name)) return "null";
  std::string out(name);
  out += "://";
  out += host_text();
  return out;
}

std::string_view Url::host_text() const {
  return has_host() ? view(host_begin_, path_begin_) : std::string_view();
}

std::string_view Url::port_text() const {
  return port_ ? view(host_end_ + 1, path_begin_) : std::string_view();
}

std::string_view Url::search() const {
  return query_begin_ != none && query_end() > query_begin_ + 1 ? view(query_begin_, query_end())
                                                                : std::string_view();
}

std::string_view Url::hash() const {
  return fragment_begin_ != none && href_.size() > fragment_begin_ + 1
             ? view(fragment_begin_, href_.size())
             : std::string_view();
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
