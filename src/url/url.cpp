// The WHATWG URL Standard's basic URL parser, written state by state.
// Input is decoded to scalar values once; the parser walks them with a signed
// pointer because several states step back ("decrease pointer by 1").

#include "url/url.h"

#include <array>
#include <charconv>

#include "url/codec.h"
#include "url/host.h"

namespace lumarind::url {

namespace {

constexpr char32_t eof = 0xFFFFFFFF;

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t c = s[2];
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

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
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

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0]))
    return;
  if (!url.path.empty()) url.path.pop_back();
}

// Strips leading and trailing C0 controls and spaces, and removes every ASCII
// tab or newline, as the parser's first steps do.
std::u32string preprocess(std::u32string_view input) {
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && input[begin] <= 0x20) ++begin;
  while (end > begin && input[end - 1] <= 0x20) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = input[i];
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

class Parser {
 public:
  Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::optional<Url> run();

 private:
  char32_t at(std::int64_t i) const {
    return (i >= 0 && static_cast<std::size_t>(i) < input_.size())
               ? input_[static_cast<std::size_t>(i)]
               : eof;
  }
  std::u32string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? std::u32string_view(input_).substr(next) : std::u32string_view();
  }
  std::u32string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here < input_.size() ? std::u32string_view(input_).substr(here) : std::u32string_view();
  }

  std::u32string input_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::u32string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::int64_t pointer_ = 0;
};

std::optional<Url> Parser::run() {
  const bool has_base = base_ != nullptr;
  for (;; ++pointer_) {
    const char32_t c = at(pointer_);
    switch (state_) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state_ = State::Scheme;
        } else {
          state_ = State::NoScheme;
          --pointer_;
        }
        break;

      case State::Scheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(c));
        } else if (c == ':') {
          url_.scheme = to_utf8(buffer_);
          buffer_.clear();
          const auto rest = remaining();
          if (url_.scheme == "file") {
            state_ = State::File;
          } else if (url_.is_special() && has_base && base_->scheme == url_.scheme) {
            state_ = State::SpecialRelativeOrAuthority;
          } else if (url_.is_special()) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (!rest.empty() && rest[0] == '/') {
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

      case State::NoScheme:
        if (!has_base || (base_->has_opaque_path && c != '#')) return std::nullopt;
        if (base_->has_opaque_path && c == '#') {
          url_.scheme = base_->scheme;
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

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = State::Relative;
          --pointer_;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        break;

      case State::Relative:
        url_.scheme = base_->scheme;
        if (c == '/' || (url_.is_special() && c == '\\')) {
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

      case State::RelativeSlash:
        if (url_.is_special() && (c == '/' || c == '\\')) {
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

      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        break;

      case State::Authority:
        if (c == '@') {
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          at_sign_seen_ = true;
          for (const char32_t code_point : buffer_) {
            if (code_point == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode(code_point, EncodeSet::Userinfo,
                           password_token_seen_ ? url_.password : url_.username);
          }
          buffer_.clear();
        } else if (c == eof || c == '/' || c == '?' || c == '#' ||
                   (url_.is_special() && c == '\\')) {
          if (at_sign_seen_ && buffer_.empty()) return std::nullopt;
          pointer_ -= static_cast<std::int64_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          buffer_.push_back(c);
        }
        break;

      case State::Host:
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return std::nullopt;
          auto host = parse_host(buffer_, !url_.is_special());
          if (!host) return std::nullopt;
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::Port;
        } else if (c == eof || c == '/' || c == '?' || c == '#' ||
                   (url_.is_special() && c == '\\')) {
          --pointer_;
          if (url_.is_special() && buffer_.empty()) return std::nullopt;
          auto host = parse_host(buffer_, !url_.is_special());
          if (!host) return std::nullopt;
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::PathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(c);
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer_.push_back(c);
        } else if (c == eof || c == '/' || c == '?' || c == '#' ||
                   (url_.is_special() && c == '\\')) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (const char32_t digit : buffer_) {
              port = port * 10 + (digit - '0');
              if (port > 65535) return std::nullopt;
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
          return std::nullopt;
        }
        break;

      case State::File:
        url_.scheme = "file";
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
            auto host = parse_host(buffer_, !url_.is_special());
            if (!host) return std::nullopt;
            if (const auto* domain = std::get_if<Domain>(&*host);
                domain && domain->name == "localhost")
              host = Domain{};
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::PathStart;
          }
        } else {
          buffer_.push_back(c);
        }
        break;

      case State::PathStart:
        if (url_.is_special()) {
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

      case State::Path: {
        const bool slash = c == '/' || (url_.is_special() && c == '\\');
        if (c == eof || slash || c == '?' || c == '#') {
          // The buffer holds code points that were already percent-encoded,
          // all ASCII, so the segment tests can look at it as bytes.
          std::string segment = to_utf8(buffer_);
          if (is_double_dot_segment(segment)) {
            shorten_path(url_);
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot_segment(segment) && !slash) {
            url_.path.emplace_back();
          } else if (!is_single_dot_segment(segment)) {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
              segment[1] = ':';
            url_.path.push_back(std::move(segment));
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
          std::string encoded;
          percent_encode(c, EncodeSet::Path, encoded);
          buffer_.append(encoded.begin(), encoded.end());
        }
        break;
      }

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
          const auto rest = remaining();
          if (!rest.empty() && (rest[0] == '?' || rest[0] == '#')) {
            url_.opaque_path += "%20";
          } else {
            url_.opaque_path += ' ';
          }
        } else if (c != eof) {
          percent_encode(c, EncodeSet::C0Control, url_.opaque_path);
        }
        break;

      case State::Query:
        if (c == '#' || c == eof) {
          const auto set = url_.is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
          for (const char32_t code_point : buffer_) percent_encode(code_point, set, *url_.query);
          buffer_.clear();
          if (c == '#') {
            url_.fragment = "";
            state_ = State::Fragment;
          }
        } else {
          buffer_.push_back(c);
        }
        break;

      case State::Fragment:
        if (c != eof) percent_encode(c, EncodeSet::Fragment, *url_.fragment);
        break;
    }
    if (pointer_ >= static_cast<std::int64_t>(input_.size())) break;
  }
  return std::move(url_);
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
  auto code_points = from_utf8(input);
  if (!code_points) return std::nullopt;
  return Parser(preprocess(*code_points), base).run();
}

std::string Url::pathname() const {
  if (has_opaque_path) return opaque_path;
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href(bool exclude_fragment) const {
  std::string out = scheme;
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
    out += serialize_host(*host);
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps "//" at the start of the path from reading as an authority.
    out += "/.";
  }
  out += pathname();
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
