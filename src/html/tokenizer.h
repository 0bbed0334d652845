// The tokenization stage of the WHATWG HTML Standard (13.2.5), without a tree
// builder: tokens come out in document order and the caller decides what to
// do with them, including switching the content state for <title>, <script>
// and the like.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace lumarind::html {

// The states a caller may start the tokenizer in or switch it to (the ones a
// tree builder switches to); every other state is internal.
enum class State : std::uint8_t {
  Data,
  Rcdata,
  Rawtext,
  ScriptData,
  Plaintext,
  CdataSection,
};

struct Attribute {
  std::string name;  // ASCII letters lower-cased
  std::string value;
  bool operator==(const Attribute&) const = default;
};

struct Doctype {
  std::optional<std::string> name;  // none when missing, which is not the same as empty
  std::optional<std::string> public_id;
  std::optional<std::string> system_id;
  bool force_quirks = false;
  bool operator==(const Doctype&) const = default;
};

struct StartTag {
  std::string name;  // ASCII letters lower-cased
  // In source order; a repeated name keeps its first occurrence only.
  std::vector<Attribute> attributes;
  bool self_closing = false;
  bool operator==(const StartTag&) const = default;
};

// Attributes and the self-closing flag of an end tag are parse errors and
// are dropped.
struct EndTag {
  std::string name;
  bool operator==(const EndTag&) const = default;
};

struct Comment {
  std::string data;
  bool operator==(const Comment&) const = default;
};

// A run of text. Adjacent characters are always delivered as one token, so
// no two Character tokens follow each other.
struct Character {
  std::string text;
  bool operator==(const Character&) const = default;
};

struct EndOfFile {
  bool operator==(const EndOfFile&) const = default;
};

using Token = std::variant<Doctype, StartTag, EndTag, Comment, Character, EndOfFile>;

// What to do with a U+FEFF at the very start. Decoding a document removes
// it (the Standard's "decode" step), so a caller that hands over raw file
// text wants Skip; a caller whose text is already decoded wants Keep.
enum class LeadingBom : std::uint8_t { Skip, Keep };

// Tokenizes UTF-8 text. Carriage returns are normalized (CR and CR LF become
// LF) and a leading U+FEFF is skipped unless told otherwise. Everything the tokenizer does not
// interpret is copied through byte for byte, so a surrogate code point
// encoded like any other (generalized UTF-8) comes out as it went in.
// Parse errors are not reported; the token stream is the one the Standard
// prescribes for them.
class Tokenizer {
 public:
  // `input` must stay alive and unchanged while the tokenizer is used.
  explicit Tokenizer(std::string_view input, LeadingBom bom = LeadingBom::Skip);

  // Switches the content state, as a tree builder would after a start tag.
  void set_state(State state);
  // The name used by the "appropriate end tag token" check (lower case).
  // Emitting a start tag replaces it.
  void set_last_start_tag(std::string_view name);
  // Whether the tree builder's adjusted current node is outside the HTML
  // namespace (SVG, MathML); only then does "<![CDATA[" open a CDATA section.
  void set_foreign_content(bool foreign);

  // The next token. The last token is EndOfFile, and it is returned again
  // on every later call.
  Token next();

 private:
  enum class Internal : std::uint8_t;

  // Runs the states until a token is ready or the input has ended.
  void step();
  // Queues a token made in place from `part` (a Doctype, StartTag, ...).
  template <class Part>
  void emit(Part&& part) {
    flush_text();
    ready_.emplace_back(std::forward<Part>(part));
  }
  void flush_text();
  void emit_tag();
  void emit_doctype();
  void emit_comment();
  void emit_eof();
  void create_tag(bool end);
  void start_attribute();
  void finish_attribute_name();
  void commit_attribute();
  bool appropriate_end_tag() const;
  bool in_attribute() const;
  void flush_reference_buffer();
  void named_reference();
  void numeric_reference_end();

  int consume();
  void reconsume() { pos_ = prev_pos_; }
  bool next_is(std::string_view ascii, bool case_insensitive) const;
  // Copies the bytes up to `end`, which need no attention in the current
  // state, in one go.
  void copy_run(std::string& out, std::size_t end);
  // The same for tag and attribute names, lower-casing ASCII letters.
  void copy_name_run(std::string& out, std::size_t end);

  std::string_view input_;
  std::size_t pos_ = 0;
  std::size_t prev_pos_ = 0;

  Internal state_;
  Internal return_state_;
  bool foreign_content_ = false;

  std::string text_;  // character text not yet emitted
  std::vector<Token> ready_;
  std::size_t ready_head_ = 0;
  bool done_ = false;

  bool tag_is_end_ = false;
  StartTag tag_;
  std::string attr_name_;
  std::string attr_value_;
  bool attr_open_ = false;
  bool attr_dropped_ = false;
  std::unordered_set<std::string> attr_names_;  // used only for tags with many attributes
  std::string last_start_tag_;

  Doctype doctype_;
  std::string comment_;
  std::string temp_;  // the Standard's temporary buffer
  std::uint32_t reference_code_ = 0;
};

// All tokens of `input`, ending with EndOfFile.
std::vector<Token> tokenize(std::string_view input, State initial = State::Data);

}  // namespace lumarind::html
