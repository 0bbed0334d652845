/*
 * Turns HTML text into tokens with the state machine of the WHATWG HTML Standard. next() hands out
 * tokens from the ready_ queue and, when that is empty, lets step() run states until one is ready
 * or the input has ended. The states read through consume(), step back with reconsume(), and copy
 * plain runs in bulk with scan() and copy_run(). Half-built tokens live in members such as text_,
 * tag_, comment_ and doctype_, so step() can stop and go on later. The caller may change the state
 * between two calls of next(), for example after a start tag whose content is raw text.
 */
#include "html/tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "html/named_references.h"
#include "utf8/utf8.h"

namespace lumarind::html {

// The tokenizer states of the WHATWG HTML Standard, 13.2.5.1 to 13.2.5.80,
// in the Standard's order.
enum class Tokenizer::Internal : std::uint8_t {
  Data,
  Rcdata,
  Rawtext,
  ScriptData,
  Plaintext,
  TagOpen,
  EndTagOpen,
  TagName,
  // The LessThanSign, EndTagOpen and EndTagName states decide whether a '<' in raw content begins
  // the matching end tag. What they hold back meanwhile goes to text_ when it does not.
  RcdataLessThanSign,
  RcdataEndTagOpen,
  RcdataEndTagName,
  RawtextLessThanSign,
  RawtextEndTagOpen,
  RawtextEndTagName,
  ScriptDataLessThanSign,
  ScriptDataEndTagOpen,
  ScriptDataEndTagName,
  ScriptDataEscapeStart,
  ScriptDataEscapeStartDash,
  ScriptDataEscaped,
  ScriptDataEscapedDash,
  ScriptDataEscapedDashDash,
  ScriptDataEscapedLessThanSign,
  ScriptDataEscapedEndTagOpen,
  ScriptDataEscapedEndTagName,
  ScriptDataDoubleEscapeStart,
  ScriptDataDoubleEscaped,
  ScriptDataDoubleEscapedDash,
  ScriptDataDoubleEscapedDashDash,
  ScriptDataDoubleEscapedLessThanSign,
  ScriptDataDoubleEscapeEnd,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  AttributeValueDoubleQuoted,
  AttributeValueSingleQuoted,
  AttributeValueUnquoted,
  AfterAttributeValueQuoted,
  SelfClosingStartTag,
  BogusComment,
  MarkupDeclarationOpen,
  CommentStart,
  CommentStartDash,
  Comment,
  // These follow a "<!" or "<!--" inside a comment. Comments do not nest, so they lead back to the
  // ordinary comment states.
  CommentLessThanSign,
  CommentLessThanSignBang,
  CommentLessThanSignBangDash,
  CommentLessThanSignBangDashDash,
  CommentEndDash,
  CommentEnd,
  CommentEndBang,
  Doctype,
  BeforeDoctypeName,
  DoctypeName,
  AfterDoctypeName,
  AfterDoctypePublicKeyword,
  BeforeDoctypePublicIdentifier,
  DoctypePublicIdentifierDoubleQuoted,
  DoctypePublicIdentifierSingleQuoted,
  AfterDoctypePublicIdentifier,
  BetweenDoctypePublicAndSystemIdentifiers,
  AfterDoctypeSystemKeyword,
  BeforeDoctypeSystemIdentifier,
  DoctypeSystemIdentifierDoubleQuoted,
  DoctypeSystemIdentifierSingleQuoted,
  AfterDoctypeSystemIdentifier,
  BogusDoctype,
  CdataSection,
  CdataSectionBracket,
  CdataSectionEnd,
  // The reference states go back to return_state_, which tells both where to continue and whether
  // the result belongs to the text or to an attribute value.
  CharacterReference,
  NamedCharacterReference,
  AmbiguousAmpersand,
  NumericCharacterReference,
  HexadecimalCharacterReferenceStart,
  DecimalCharacterReferenceStart,
  HexadecimalCharacterReference,
  DecimalCharacterReference,
};

namespace {

// Outside the range of a byte (0 to 255), so the end of input cannot be mistaken for a byte 0xFF.
constexpr int kEof = -1;
// Written for a U+0000 in names, values, comments and raw text; the Data and CDATA states keep the
// zero byte instead.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// CR is missing because consume() has already turned it into LF.
bool is_whitespace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
bool is_alpha(int c) { return is_upper(c) || is_lower(c); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alnum(int c) { return is_alpha(c) || is_digit(c); }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Changes ASCII letters only; the bytes of multi-byte UTF-8 sequences pass through as they are.
char to_lower(int c) { return static_cast<char>(is_upper(c) ? c + ('a' - 'A') : c); }

// Bytes a bulk copy must stop at, per state family. CR always stops it, so
// that newline normalization happens in one place.
struct StopTable {
  // The two bytes the constructor adds by itself leave room for eight more. The tables are
  // constexpr, so one too many fails to compile.
  static constexpr std::size_t max_bytes = 10;
  std::array<bool, 256> stop{};
  // Each stop byte repeated across 16 lanes, for the vector scan.
  alignas(16) std::array<std::array<char, 16>, max_bytes> lanes{};
  std::size_t count = 0;
  constexpr StopTable(std::string_view bytes) {
    add('\r');
    // A zero byte stops each copy too, because the states replace it or keep it on their own
    // terms.
    add('\0');
    for (char b : bytes) add(b);
  }
  constexpr void add(char b) {
    stop[static_cast<unsigned char>(b)] = true;
    lanes[count].fill(b);
    ++count;
  }
};

// The first position at or after `pos` that holds a stop byte, or the end.
std::size_t scan(std::string_view input, std::size_t pos, const StopTable& stops) {
  // pos must not be past the end, because the length left over is an unsigned subtraction.
  const char* const data = input.data();
#if defined(__SSE2__)
  // Sixteen bytes at a time: most runs of text and values are longer than
  // a few bytes.
  while (input.size() - pos >= 16) {
    // An unaligned load, as pos can be anything; the lanes are aligned to 16 bytes and take the
    // aligned load.
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    __m128i hits = _mm_setzero_si128();
    for (std::size_t i = 0; i < stops.count; ++i) {
      const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(stops.lanes[i].data()));
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, lane));
    }
    // Bit i of the mask stands for byte pos + i, so the lowest set bit is the first stop: a mask
    // of binary 101000 gives pos + 3.
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0) {
      return pos + static_cast<std::size_t>(std::countr_zero(mask));
    }
    pos += 16;
  }
#endif
  while (pos < input.size() && !stops.stop[static_cast<unsigned char>(data[pos])]) ++pos;
  return pos;
}
constexpr StopTable kDataStops("<&");
constexpr StopTable kRawStops("<");
constexpr StopTable kPlainStops("");
constexpr StopTable kDoubleQuotedStops("\"&");
constexpr StopTable kSingleQuotedStops("'&");
// Shared by comments and the escaped script states, which both watch for '<' and '-'.
constexpr StopTable kCommentStops("<-");
constexpr StopTable kBogusCommentStops(">");
constexpr StopTable kTagNameStops("\t\n\f />");
// '"', '\'' and '<' in a name are parse errors only: they are kept as they are.
constexpr StopTable kAttributeNameStops("\t\n\f />=");

// Numeric references to C1 controls mean the windows-1252 characters, as
// browsers always did (the Standard's table, code points 0x80 to 0x9F).
constexpr std::array<char32_t, 32> kC1Replacements = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Below this many attributes a duplicate is found by comparing names one by one; from here on a
// set of names is used.
constexpr std::size_t kAttributeSetThreshold = 16;

}  // namespace

// A leading UTF-8 byte order mark is skipped by starting both positions at 3, so that stepping
// back cannot reach it.
Tokenizer::Tokenizer(std::string_view input, LeadingBom bom)
    : input_(input), state_(Internal::Data), return_state_(Internal::Data) {
  if (bom == LeadingBom::Skip && input_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = prev_pos_ = 3;
}

// Offers six of the internal states as entry points and resets nothing else. Call it between
// tokens: step() returns as soon as one is ready, so after a start tag the new state applies from
// the byte behind its '>'.
void Tokenizer::set_state(State state) {
  switch (state) {
    case State::Data:
      state_ = Internal::Data;
      break;
    case State::Rcdata:
      state_ = Internal::Rcdata;
      break;
    case State::Rawtext:
      state_ = Internal::Rawtext;
      break;
    case State::ScriptData:
      state_ = Internal::ScriptData;
      break;
    case State::Plaintext:
      state_ = Internal::Plaintext;
      break;
    case State::CdataSection:
      state_ = Internal::CdataSection;
      break;
  }
}

// Lets tokenizing start inside an element: end tags in raw content are compared with this name. A
// start tag emitted later replaces it.
void Tokenizer::set_last_start_tag(std::string_view name) { last_start_tag_ = name; }

// Decides how "<![CDATA[" is read: as a CDATA section when true, as a bogus comment when false.
void Tokenizer::set_foreign_content(bool foreign) { foreign_content_ = foreign; }

// Refills ready_ only when its tokens have all been handed out, so ready_head_ can start again at
// 0. Once done_ is set and the queue is drained, further calls go on returning EndOfFile.
Token Tokenizer::next() {
  if (ready_head_ == ready_.size()) {
    ready_.clear();
    ready_head_ = 0;
    while (ready_.empty() && !done_) step();
    if (ready_.empty()) return EndOfFile{};
  }
  return std::move(ready_[ready_head_++]);
}

// Runs one tokenizer over the whole input from the given state. The EndOfFile token is kept as the
// last element, so the result is never empty.
std::vector<Token> tokenize(std::string_view input, State initial) {
  Tokenizer tokenizer(input);
  tokenizer.set_state(initial);
  std::vector<Token> tokens;
  for (;;) {
    tokens.push_back(tokenizer.next());
    if (std::holds_alternative<EndOfFile>(tokens.back())) return tokens;
  }
}

// ---------------------------------------------------------------- input

// Consumes one code unit with newline normalization: CR LF and a lone CR
// both read as LF.
int Tokenizer::consume() {
  // Remembers where this unit began, which is two bytes back after CR LF, so that stepping back
  // restores the whole pair. At the end of input both positions are equal and stepping back
  // changes nothing.
  prev_pos_ = pos_;
  if (pos_ >= input_.size()) return kEof;
  // Through unsigned char, so that bytes from 0x80 up are not negative and cannot equal kEof.
  auto c = static_cast<unsigned char>(input_[pos_++]);
  if (c == '\r') {
    if (pos_ < input_.size() && input_[pos_] == '\n') ++pos_;
    return '\n';
  }
  return c;
}

// Compares the raw bytes from pos_ without moving; a word cut off by the end of input does not
// match. The caller advances pos_ itself and must then bring prev_pos_ along.
bool Tokenizer::next_is(std::string_view ascii, bool case_insensitive) const {
  if (input_.size() - pos_ < ascii.size()) return false;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    char c = input_[pos_ + i];
    if (case_insensitive ? to_lower(c) != to_lower(ascii[i]) : c != ascii[i]) return false;
  }
  return true;
}

// Appends the input from pos_ up to end, a position found by scan(), and moves both positions
// there. An empty run changes nothing.
void Tokenizer::copy_run(std::string& out, std::size_t end) {
  if (end != pos_) {
    out.append(input_.data() + pos_, end - pos_);
    pos_ = prev_pos_ = end;
  }
}

// Only the part just appended is lowered, so what the name already held is not gone over again.
void Tokenizer::copy_name_run(std::string& out, std::size_t end) {
  const std::size_t start = out.size();
  copy_run(out, end);
  for (std::size_t i = start; i < out.size(); ++i) out[i] = to_lower(out[i]);
}

// ---------------------------------------------------------------- output

void Tokenizer::flush_text() {
  if (!text_.empty()) {
    ready_.emplace_back(Character{std::move(text_)});
    // A moved-from string has an unspecified value; clearing makes it reliably empty for the next
    // text.
    text_.clear();
  }
}

// Setting done_ stops the loops in step() and next(). A tag still being built at this point is not
// emitted.
void Tokenizer::emit_eof() {
  emit(EndOfFile{});
  done_ = true;
}

// Resets the tag being built, including an attribute left open by an abandoned tag, and notes
// whether it is a start or an end tag.
void Tokenizer::create_tag(bool end) {
  tag_is_end_ = end;
  tag_.name.clear();
  tag_.attributes.clear();
  tag_.self_closing = false;
  attr_open_ = false;
  if (!attr_names_.empty()) attr_names_.clear();
}

// Stores the attribute before it, if one is open. An attribute is therefore committed when the
// next one starts or when emit_tag() runs.
void Tokenizer::start_attribute() {
  commit_attribute();
  attr_name_.clear();
  attr_value_.clear();
  attr_open_ = true;
  attr_dropped_ = false;
}

// A name repeated within one tag is a parse error; the later attribute is
// dropped.
void Tokenizer::finish_attribute_name() {
  if (!attr_open_) return;
  auto& attributes = tag_.attributes;
  if (attributes.size() < kAttributeSetThreshold) {
    attr_dropped_ = std::any_of(attributes.begin(), attributes.end(),
                                [&](const Attribute& a) { return a.name == attr_name_; });
    return;
  }
  // The first check made with 16 attributes fills the set from the tag so far. After that each
  // name is inserted as it ends, and a failed insertion marks a duplicate.
  if (attr_names_.empty()) {
    for (const auto& a : attributes) attr_names_.insert(a.name);
  }
  attr_dropped_ = !attr_names_.insert(attr_name_).second;
}

// A dropped attribute is closed here without being stored; its value was still read, as the
// tokenizer has to get past it. For "a=1 a=2" only a=1 remains.
void Tokenizer::commit_attribute() {
  if (!attr_open_) return;
  attr_open_ = false;
  if (attr_dropped_) return;
  if (!attr_names_.empty()) attr_names_.insert(attr_name_);
  // Room for the few attributes most tags have, in one allocation.
  if (tag_.attributes.empty()) tag_.attributes.reserve(4);
  tag_.attributes.push_back({std::move(attr_name_), std::move(attr_value_)});
  attr_name_.clear();
  attr_value_.clear();
}

// An end tag gives up its attributes and self-closing flag. A start tag's name is copied to
// last_start_tag_ before tag_ is moved away, and create_tag() then makes the emptied tag_ usable
// again.
void Tokenizer::emit_tag() {
  commit_attribute();
  if (tag_is_end_) {
    emit(EndTag{std::move(tag_.name)});
  } else {
    last_start_tag_ = tag_.name;
    emit(std::move(tag_));
  }
  create_tag(false);
}

void Tokenizer::emit_doctype() {
  emit(std::move(doctype_));
  doctype_ = Doctype{};
}

void Tokenizer::emit_comment() {
  emit(html::Comment{std::move(comment_)});
  comment_.clear();
}

// Raw content ends only at an end tag with the name of the last start tag: inside a title, "</b>"
// is text. While no name is known, nothing matches.
bool Tokenizer::appropriate_end_tag() const {
  return !last_start_tag_.empty() && tag_.name == last_start_tag_;
}

// Meaningful only while a reference is read: return_state_ is set on meeting the '&' and keeps its
// old value afterwards.
bool Tokenizer::in_attribute() const {
  return return_state_ == Internal::AttributeValueDoubleQuoted ||
         return_state_ == Internal::AttributeValueSingleQuoted ||
         return_state_ == Internal::AttributeValueUnquoted;
}

void Tokenizer::flush_reference_buffer() {
  (in_attribute() ? attr_value_ : text_).append(temp_);
  temp_.clear();
}

// ------------------------------------------------------ character references

// The reference's text goes straight to where the temporary buffer would be
// flushed: a found name leaves nothing of the buffer behind.
void Tokenizer::named_reference() {
  std::string& out = in_attribute() ? attr_value_ : text_;
  // pos_ stands just after the '&'. In text, "&notit;" finds "not" as the longest name and becomes
  // U+00AC followed by "it;".
  const NamedReference* match = longest_named_reference(input_.substr(pos_));
  if (match == nullptr) {
    // Only the '&' is written here; the characters after it are still unread and pass through the
    // AmbiguousAmpersand state one by one.
    out.push_back('&');
    state_ = Internal::AmbiguousAmpersand;
    return;
  }
  const std::string_view name = match->name;
  const std::size_t after = pos_ + name.size();
  const int next = after < input_.size() ? static_cast<unsigned char>(input_[after]) : kEof;
  // In an attribute, a name without ';' counts as a reference unless '=' or a letter or digit
  // follows. At the end of input next is kEof, and the name does count.
  if (in_attribute() && name.back() != ';' && (next == '=' || is_alnum(next))) {
    // Legacy rule: "&copy=1" in a URL stays as written.
    out.push_back('&');
    out.insert(out.end(), name.begin(), name.end());
  } else {
    out.insert(out.end(), match->value.begin(), match->value.end());
  }
  // Moves past the name in both cases, since it has been written either as its value or as it
  // stood.
  pos_ = prev_pos_ = after;
  state_ = return_state_;
}

// Zero, surrogates and anything past U+10FFFF become U+FFFD. 0x80 to 0x9F go through the table, so
// 0x80 gives the euro sign, U+20AC. The "&#" still held in temp_ is cleared first, so that only
// the character is flushed.
void Tokenizer::numeric_reference_end() {
  std::uint32_t code = reference_code_;
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    code = 0xFFFD;
  } else if (code >= 0x80 && code <= 0x9F) {
    code = kC1Replacements[code - 0x80];
  }
  temp_.clear();
  utf8::append(temp_, code);
  flush_reference_buffer();
  state_ = return_state_;
}

// ---------------------------------------------------------------- states

void Tokenizer::step() {
  using S = Internal;
  // Most steps emit nothing: keep going until something is ready. The usual
  // paths through a tag go on to their next state with a goto, which is the
  // same as setting the state and coming round again.
  do {
    // state_ is set before each goto as well: the code at the label may read it or stay in it, and
    // step() may return and come back to it.
    switch (state_) {
      case S::Data: {
        // Copies up to the next '<', '&', CR or zero byte. consume() then takes that one byte,
        // which is how a CR turns into LF.
        copy_run(text_, scan(input_, pos_, kDataStops));
        int c = consume();
        switch (c) {
          case '&':
            // Must be set before leaving, since the reference states use it to find their way back
            // and to choose the output.
            return_state_ = S::Data;
            state_ = S::CharacterReference;
            break;
          case '<':
            state_ = S::TagOpen;
            goto tag_open;
          case kEof:
            emit_eof();
            break;
          default:
            text_.push_back(static_cast<char>(c));
            break;  // U+0000 too
        }
        break;
      }
      // References are decoded here, but the only tag recognised is the matching end tag, so '<'
      // goes to a state of its own.
      case S::Rcdata: {
        copy_run(text_, scan(input_, pos_, kDataStops));
        int c = consume();
        switch (c) {
          case '&':
            return_state_ = S::Rcdata;
            state_ = S::CharacterReference;
            break;
          case '<':
            state_ = S::RcdataLessThanSign;
            break;
          case 0:
            text_.append(kReplacement);
            break;
          case kEof:
            emit_eof();
            break;
          default:
            text_.push_back(static_cast<char>(c));
            break;
        }
        break;
      }
      case S::Rawtext:
      case S::ScriptData: {
        copy_run(text_, scan(input_, pos_, kRawStops));
        int c = consume();
        switch (c) {
          case '<':
            state_ = state_ == S::Rawtext ? S::RawtextLessThanSign : S::ScriptDataLessThanSign;
            break;
          case 0:
            text_.append(kReplacement);
            break;
          case kEof:
            emit_eof();
            break;
          default:
            text_.push_back(static_cast<char>(c));
            break;
        }
        break;
      }
      // There is no way out of this state but the end of input or set_state().
      case S::Plaintext: {
        copy_run(text_, scan(input_, pos_, kPlainStops));
        int c = consume();
        switch (c) {
          case 0:
            text_.append(kReplacement);
            break;
          case kEof:
            emit_eof();
            break;
          default:
            text_.push_back(static_cast<char>(c));
            break;
        }
        break;
      }
      case S::TagOpen:
      tag_open : {
        int c = consume();
        if (c == '!') {
          state_ = S::MarkupDeclarationOpen;
        } else if (c == '/') {
          state_ = S::EndTagOpen;
        } else if (is_alpha(c)) {
          // The letter is put back so that the TagName state lowers and stores it with the rest of
          // the name.
          create_tag(false);
          reconsume();
          state_ = S::TagName;
          goto tag_name;
        } else if (c == '?') {
          // "<?xml?>" becomes the comment "?xml?", because the '?' is put back and read as comment
          // text.
          comment_.clear();
          reconsume();
          state_ = S::BogusComment;
        } else if (c == kEof) {
          text_.push_back('<');
          emit_eof();
        } else {
          // A '<' that opens nothing is text: "a < b" keeps it, and the next character is read
          // again as ordinary content.
          text_.push_back('<');
          reconsume();
          state_ = S::Data;
        }
        break;
      }
      case S::EndTagOpen: {
        int c = consume();
        if (is_alpha(c)) {
          create_tag(true);
          reconsume();
          state_ = S::TagName;
          goto tag_name;
        } else if (c == '>') {
          state_ = S::Data;
        } else if (c == kEof) {
          text_.append("</");
          emit_eof();
        } else {
          comment_.clear();
          reconsume();
          state_ = S::BogusComment;
        }
        break;
      }
      case S::TagName:
      tag_name : {
        copy_name_run(tag_.name, scan(input_, pos_, kTagNameStops));
        int c = consume();
        if (is_whitespace(c)) {
          state_ = S::BeforeAttributeName;
          goto before_attribute_name;
        } else if (c == '/') {
          state_ = S::SelfClosingStartTag;
        } else if (c == '>') {
          // The state is set before the tag goes out, so the next call of step() begins in Data
          // unless the caller picks another state in between.
          state_ = S::Data;
          emit_tag();
        } else if (c == 0) {
          tag_.name.append(kReplacement);
        } else if (c == kEof) {
          // A tag cut off by the end of input is dropped; no tag token is made for it.
          emit_eof();
        } else {
          tag_.name.push_back(to_lower(c));
        }
        break;
      }
      case S::RcdataLessThanSign:
      case S::RawtextLessThanSign: {
        int c = consume();
        bool rcdata = state_ == S::RcdataLessThanSign;
        if (c == '/') {
          temp_.clear();
          state_ = rcdata ? S::RcdataEndTagOpen : S::RawtextEndTagOpen;
        } else {
          text_.push_back('<');
          reconsume();
          state_ = rcdata ? S::Rcdata : S::Rawtext;
        }
        break;
      }
      case S::RcdataEndTagOpen:
      case S::RawtextEndTagOpen:
      case S::ScriptDataEndTagOpen:
      case S::ScriptDataEscapedEndTagOpen: {
        int c = consume();
        reconsume();
        if (is_alpha(c)) {
          create_tag(true);
          state_ = state_ == S::RcdataEndTagOpen       ? S::RcdataEndTagName
                   : state_ == S::RawtextEndTagOpen    ? S::RawtextEndTagName
                   : state_ == S::ScriptDataEndTagOpen ? S::ScriptDataEndTagName
                                                       : S::ScriptDataEscapedEndTagName;
        } else {
          text_.append("</");
          state_ = state_ == S::RcdataEndTagOpen       ? S::Rcdata
                   : state_ == S::RawtextEndTagOpen    ? S::Rawtext
                   : state_ == S::ScriptDataEndTagOpen ? S::ScriptData
                                                       : S::ScriptDataEscaped;
        }
        break;
      }
      case S::RcdataEndTagName:
      case S::RawtextEndTagName:
      case S::ScriptDataEndTagName:
      case S::ScriptDataEscapedEndTagName: {
        int c = consume();
        // Whitespace, '/' and '>' count only after the matching name. Otherwise they fall to the
        // last branch: in a title, "</B>" goes back out as "</B", and the '>' is read again as
        // text.
        if (is_whitespace(c) && appropriate_end_tag()) {
          state_ = S::BeforeAttributeName;
        } else if (c == '/' && appropriate_end_tag()) {
          state_ = S::SelfClosingStartTag;
        } else if (c == '>' && appropriate_end_tag()) {
          state_ = S::Data;
          emit_tag();
        } else if (is_alpha(c)) {
          // The name is kept twice: lowered in tag_ for the comparison, and as written in temp_
          // for giving it back as text.
          tag_.name.push_back(to_lower(c));
          temp_.push_back(static_cast<char>(c));
        } else {
          text_.append("</");
          text_.append(temp_);
          reconsume();
          state_ = state_ == S::RcdataEndTagName       ? S::Rcdata
                   : state_ == S::RawtextEndTagName    ? S::Rawtext
                   : state_ == S::ScriptDataEndTagName ? S::ScriptData
                                                       : S::ScriptDataEscaped;
        }
        break;
      }
      case S::ScriptDataLessThanSign: {
        int c = consume();
        if (c == '/') {
          temp_.clear();
          state_ = S::ScriptDataEndTagOpen;
        } else if (c == '!') {
          state_ = S::ScriptDataEscapeStart;
          // "<!" is text either way, so it is written now; only two dashes after it lead to the
          // escaped states.
          text_.append("<!");
        } else {
          text_.push_back('<');
          reconsume();
          state_ = S::ScriptData;
        }
        break;
      }
      case S::ScriptDataEscapeStart:
      case S::ScriptDataEscapeStartDash: {
        int c = consume();
        if (c == '-') {
          // The second dash enters the DashDash state directly, so "<!-->" opens and closes the
          // escape at once.
          state_ = state_ == S::ScriptDataEscapeStart ? S::ScriptDataEscapeStartDash
                                                      : S::ScriptDataEscapedDashDash;
          text_.push_back('-');
        } else {
          reconsume();
          state_ = S::ScriptData;
        }
        break;
      }
      case S::ScriptDataEscaped:
      case S::ScriptDataEscapedDash:
      case S::ScriptDataEscapedDashDash: {
        // Bulk copying is left out after a dash, because the very next byte decides whether the
        // run of dashes goes on or starts over.
        if (state_ == S::ScriptDataEscaped) copy_run(text_, scan(input_, pos_, kCommentStops));
        int c = consume();
        if (c == '-') {
          state_ = state_ == S::ScriptDataEscaped ? S::ScriptDataEscapedDash
                                                  : S::ScriptDataEscapedDashDash;
          text_.push_back('-');
        } else if (c == '<') {
          // The '<' is not written yet, as it may begin the real end tag.
          state_ = S::ScriptDataEscapedLessThanSign;
        } else if (c == '>' && state_ == S::ScriptDataEscapedDashDash) {
          // "-->" ends the escape, not the script; the content goes on in ScriptData.
          state_ = S::ScriptData;
          text_.push_back('>');
        } else if (c == 0) {
          state_ = S::ScriptDataEscaped;
          text_.append(kReplacement);
        } else if (c == kEof) {
          emit_eof();
        } else {
          state_ = S::ScriptDataEscaped;
          text_.push_back(static_cast<char>(c));
        }
        break;
      }
      case S::ScriptDataEscapedLessThanSign: {
        int c = consume();
        if (c == '/') {
          temp_.clear();
          state_ = S::ScriptDataEscapedEndTagOpen;
        } else if (is_alpha(c)) {
          temp_.clear();
          text_.push_back('<');
          reconsume();
          state_ = S::ScriptDataDoubleEscapeStart;
        } else {
          text_.push_back('<');
          reconsume();
          state_ = S::ScriptDataEscaped;
        }
        break;
      }
      case S::ScriptDataDoubleEscapeStart:
      case S::ScriptDataDoubleEscapeEnd: {
        int c = consume();
        bool start = state_ == S::ScriptDataDoubleEscapeStart;
        if (is_whitespace(c) || c == '/' || c == '>') {
          // temp_ holds the lowered name after '<' or "</". When starting, "script" gives
          // DoubleEscaped and another name Escaped; when ending it is the other way round. The
          // comparison start == script covers all four cases.
          bool script = temp_ == "script";
          state_ = start == script ? S::ScriptDataDoubleEscaped : S::ScriptDataEscaped;
          text_.push_back(static_cast<char>(c));
        } else if (is_alpha(c)) {
          temp_.push_back(to_lower(c));
          text_.push_back(static_cast<char>(c));
        } else {
          reconsume();
          state_ = start ? S::ScriptDataEscaped : S::ScriptDataDoubleEscaped;
        }
        break;
      }
      case S::ScriptDataDoubleEscaped:
      case S::ScriptDataDoubleEscapedDash:
      case S::ScriptDataDoubleEscapedDashDash: {
        if (state_ == S::ScriptDataDoubleEscaped)
          copy_run(text_, scan(input_, pos_, kCommentStops));
        int c = consume();
        if (c == '-') {
          state_ = state_ == S::ScriptDataDoubleEscaped ? S::ScriptDataDoubleEscapedDash
                                                        : S::ScriptDataDoubleEscapedDashDash;
          text_.push_back('-');
        } else if (c == '<') {
          state_ = S::ScriptDataDoubleEscapedLessThanSign;
          // Written at once, unlike in the escaped state: no end tag can be recognised from here.
          text_.push_back('<');
        } else if (c == '>' && state_ == S::ScriptDataDoubleEscapedDashDash) {
          state_ = S::ScriptData;
          text_.push_back('>');
        } else if (c == 0) {
          state_ = S::ScriptDataDoubleEscaped;
          text_.append(kReplacement);
        } else if (c == kEof) {
          emit_eof();
        } else {
          state_ = S::ScriptDataDoubleEscaped;
          text_.push_back(static_cast<char>(c));
        }
        break;
      }
      case S::ScriptDataDoubleEscapedLessThanSign: {
        int c = consume();
        if (c == '/') {
          // In "<!--<script>a</script>" this "</script>" only leads back to the escaped state;
          // another one is needed to end the element.
          temp_.clear();
          state_ = S::ScriptDataDoubleEscapeEnd;
          text_.push_back('/');
        } else {
          reconsume();
          state_ = S::ScriptDataDoubleEscaped;
        }
        break;
      }
      case S::BeforeAttributeName:
      before_attribute_name : {
        int c = consume();
        if (is_whitespace(c)) break;
        if (c == '/' || c == '>' || c == kEof) {
          // Handed on unread to AfterAttributeName, which already knows what each of the three
          // means.
          reconsume();
          state_ = S::AfterAttributeName;
        } else if (c == '=') {
          start_attribute();
          // Taken as the first character of a name, since AttributeName would read '=' as the end
          // of an empty one: "<a =b>" has the attribute "=b".
          attr_name_.push_back('=');
          state_ = S::AttributeName;
          goto attribute_name;
        } else {
          start_attribute();
          reconsume();
          state_ = S::AttributeName;
          goto attribute_name;
        }
        break;
      }
      case S::AttributeName:
      attribute_name : {
        copy_name_run(attr_name_, scan(input_, pos_, kAttributeNameStops));
        int c = consume();
        if (is_whitespace(c) || c == '/' || c == '>' || c == kEof) {
          // The name is complete, so duplicates are looked for now; a value that follows is read
          // whatever the outcome.
          finish_attribute_name();
          reconsume();
          state_ = S::AfterAttributeName;
        } else if (c == '=') {
          finish_attribute_name();
          state_ = S::BeforeAttributeValue;
          goto before_attribute_value;
        } else if (c == 0) {
          attr_name_.append(kReplacement);
        } else {
          attr_name_.push_back(to_lower(c));  // '"', '\'' and '<' are parse errors only
        }
        break;
      }
      case S::AfterAttributeName: {
        int c = consume();
        if (is_whitespace(c)) break;
        if (c == '/') {
          state_ = S::SelfClosingStartTag;
        } else if (c == '=') {
          state_ = S::BeforeAttributeValue;
        } else if (c == '>') {
          state_ = S::Data;
          emit_tag();
        } else if (c == kEof) {
          emit_eof();
        } else {
          // The name before had no value: in "<input disabled checked>", "disabled" is stored with
          // an empty value as "checked" begins.
          start_attribute();
          reconsume();
          state_ = S::AttributeName;
        }
        break;
      }
      case S::BeforeAttributeValue:
      before_attribute_value : {
        int c = consume();
        if (is_whitespace(c)) break;
        if (c == '"') {
          state_ = S::AttributeValueDoubleQuoted;
          goto attribute_value_quoted;
        } else if (c == '\'') {
          state_ = S::AttributeValueSingleQuoted;
          goto attribute_value_quoted;
        } else if (c == '>') {
          state_ = S::Data;
          emit_tag();
        } else {
          // The end of input takes this way too and is noticed by the unquoted state.
          reconsume();
          state_ = S::AttributeValueUnquoted;
        }
        break;
      }
      case S::AttributeValueDoubleQuoted:
      case S::AttributeValueSingleQuoted:
      attribute_value_quoted : {
        // Reads the kind of quote from state_, so a goto to this label needs state_ set
        // beforehand.
        bool dq = state_ == S::AttributeValueDoubleQuoted;
        copy_run(attr_value_, scan(input_, pos_, dq ? kDoubleQuotedStops : kSingleQuotedStops));
        int c = consume();
        if (c == (dq ? '"' : '\'')) {
          state_ = S::AfterAttributeValueQuoted;
          goto after_attribute_value_quoted;
        } else if (c == '&') {
          // Saved before state_ changes, since it names the kind of quote to come back to.
          return_state_ = state_;
          state_ = S::CharacterReference;
        } else if (c == 0) {
          attr_value_.append(kReplacement);
        } else if (c == kEof) {
          emit_eof();
        } else {
          attr_value_.push_back(static_cast<char>(c));
        }
        break;
      }
      case S::AttributeValueUnquoted: {
        // Each byte is looked at by itself here. A '/' is part of the value, so "<a href=x/>"
        // gives "x/" and no self-closing flag.
        int c = consume();
        if (is_whitespace(c)) {
          state_ = S::BeforeAttributeName;
        } else if (c == '&') {
          return_state_ = S::AttributeValueUnquoted;
          state_ = S::CharacterReference;
        } else if (c == '>') {
          state_ = S::Data;
          emit_tag();
        } else if (c == 0) {
          attr_value_.append(kReplacement);
        } else if (c == kEof) {
          emit_eof();
        } else {
          attr_value_.push_back(static_cast<char>(c));  // '"', '\'', '<', '=', '`' included
        }
        break;
      }
      case S::AfterAttributeValueQuoted:
      after_attribute_value_quoted : {
        int c = consume();
        if (is_whitespace(c)) {
          state_ = S::BeforeAttributeName;
          goto before_attribute_name;
        } else if (c == '/') {
          state_ = S::SelfClosingStartTag;
        } else if (c == '>') {
          state_ = S::Data;
          emit_tag();
        } else if (c == kEof) {
          emit_eof();
        } else {
          // A missing space is tolerated: "a='1'b='2'" still gives two attributes.
          reconsume();
          state_ = S::BeforeAttributeName;
        }
        break;
      }
      case S::SelfClosingStartTag: {
        int c = consume();
        if (c == '>') {
          tag_.self_closing = true;
          state_ = S::Data;
          emit_tag();
        } else if (c == kEof) {
          emit_eof();
        } else {
          // A '/' not followed by '>' is ignored: "<a/b>" has the attribute b.
          reconsume();
          state_ = S::BeforeAttributeName;
        }
        break;
      }
      case S::BogusComment: {
        copy_run(comment_, scan(input_, pos_, kBogusCommentStops));
        int c = consume();
        if (c == '>') {
          state_ = S::Data;
          emit_comment();
        } else if (c == kEof) {
          // A comment still open at the end of input is sent, unlike a tag, which is dropped.
          emit_comment();
          emit_eof();
        } else if (c == 0) {
          comment_.append(kReplacement);
        } else {
          comment_.push_back(static_cast<char>(c));
        }
        break;
      }
      case S::MarkupDeclarationOpen: {
        comment_.clear();
        if (next_is("--", false)) {
          pos_ += 2;
          state_ = S::CommentStart;
        } else if (next_is("doctype", true)) {
          pos_ += 7;
          state_ = S::Doctype;
        } else if (next_is("[CDATA[", false)) {
          pos_ += 7;
          if (foreign_content_) {
            state_ = S::CdataSection;
          } else {
            // Outside foreign content the opening is put back as comment text: "<![CDATA[x]]>"
            // gives the comment "[CDATA[x]]".
            comment_ = "[CDATA[";
            state_ = S::BogusComment;
          }
        } else {
          state_ = S::BogusComment;
        }
        // pos_ was moved without consume(), so prev_pos_ has to follow, or a step back would land
        // before the keyword.
        prev_pos_ = pos_;
        break;
      }
      case S::CommentStart: {
        int c = consume();
        if (c == '-') {
          state_ = S::CommentStartDash;
        } else if (c == '>') {
          state_ = S::Data;
          emit_comment();
        } else {
          reconsume();
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentStartDash:
      case S::CommentEndDash: {
        int c = consume();
        if (c == '-') {
          state_ = S::CommentEnd;
        } else if (c == '>' && state_ == S::CommentStartDash) {
          // Only right after the opening: "<!--->" is an empty comment, while "->" later on is
          // comment text.
          state_ = S::Data;
          emit_comment();
        } else if (c == kEof) {
          emit_comment();
          emit_eof();
        } else {
          comment_.push_back('-');
          reconsume();
          state_ = S::Comment;
        }
        break;
      }
      case S::Comment: {
        copy_run(comment_, scan(input_, pos_, kCommentStops));
        int c = consume();
        if (c == '<') {
          // Written at once; the states that follow only look for a nested "<!--" and then go on
          // as usual.
          comment_.push_back('<');
          state_ = S::CommentLessThanSign;
        } else if (c == '-') {
          state_ = S::CommentEndDash;
        } else if (c == 0) {
          comment_.append(kReplacement);
        } else if (c == kEof) {
          emit_comment();
          emit_eof();
        } else {
          comment_.push_back(static_cast<char>(c));
        }
        break;
      }
      case S::CommentLessThanSign: {
        int c = consume();
        if (c == '!') {
          comment_.push_back('!');
          state_ = S::CommentLessThanSignBang;
        } else if (c == '<') {
          comment_.push_back('<');
        } else {
          reconsume();
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentLessThanSignBang: {
        if (consume() == '-') {
          state_ = S::CommentLessThanSignBangDash;
        } else {
          reconsume();
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentLessThanSignBangDash: {
        int c = consume();
        if (c == '-') {
          state_ = S::CommentLessThanSignBangDashDash;
        } else {
          reconsume();
          // One dash has been seen and not written, which is just what CommentEndDash expects.
          state_ = S::CommentEndDash;
        }
        break;
      }
      case S::CommentLessThanSignBangDashDash: {
        consume();  // '>' and EOF end the comment; anything else is a nested-comment error
        reconsume();
        state_ = S::CommentEnd;
        break;
      }
      case S::CommentEnd: {
        int c = consume();
        if (c == '>') {
          state_ = S::Data;
          emit_comment();
        } else if (c == '!') {
          state_ = S::CommentEndBang;
        } else if (c == '-') {
          // Of three dashes the first is text and two stay pending: "<!--a--->" gives "a-".
          comment_.push_back('-');
        } else if (c == kEof) {
          emit_comment();
          emit_eof();
        } else {
          comment_.append("--");
          reconsume();
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentEndBang: {
        int c = consume();
        if (c == '-') {
          // "--!" is text now, and the new dash may begin another ending.
          comment_.append("--!");
          state_ = S::CommentEndDash;
        } else if (c == '>') {
          state_ = S::Data;
          emit_comment();
        } else if (c == kEof) {
          emit_comment();
          emit_eof();
        } else {
          comment_.append("--!");
          reconsume();
          state_ = S::Comment;
        }
        break;
      }
      case S::Doctype: {
        int c = consume();
        doctype_ = html::Doctype{};
        if (is_whitespace(c)) {
          state_ = S::BeforeDoctypeName;
        } else if (c == kEof) {
          // force_quirks is raised where a doctype is cut short or lacks an expected part, and is
          // sent along with whatever was read.
          doctype_.force_quirks = true;
          emit_doctype();
          emit_eof();
        } else {
          reconsume();  // '>' included
          state_ = S::BeforeDoctypeName;
        }
        break;
      }
      case S::BeforeDoctypeName: {
        int c = consume();
        if (is_whitespace(c)) break;
        if (c == '>') {
          doctype_.force_quirks = true;
          state_ = S::Data;
          emit_doctype();
        } else if (c == kEof) {
          doctype_.force_quirks = true;
          emit_doctype();
          emit_eof();
        } else {
          // emplace() makes the name present; in "<!DOCTYPE>" there is none and it stays unset.
          doctype_.name.emplace();
          if (c == 0) {
            doctype_.name->append(kReplacement);
          } else {
            doctype_.name->push_back(to_lower(c));
          }
          state_ = S::DoctypeName;
        }
        break;
      }
      case S::DoctypeName: {
        int c = consume();
        if (is_whitespace(c)) {
          state_ = S::AfterDoctypeName;
        } else if (c == '>') {
          state_ = S::Data;
          emit_doctype();
        } else if (c == 0) {
          doctype_.name->append(kReplacement);
        } else if (c == kEof) {
          doctype_.force_quirks = true;
          emit_doctype();
          emit_eof();
        } else {
          doctype_.name->push_back(to_lower(c));
        }
        break;
      }
      case S::AfterDoctypeName: {
        int c = consume();
        if (is_whitespace(c)) break;
        if (c == '>') {
          state_ = S::Data;
          emit_doctype();
        } else if (c == kEof) {
          doctype_.force_quirks = true;
          emit_doctype();
          emit_eof();
        } else {
          // Steps back to the first letter, because next_is() compares from pos_.
          reconsume();
          if (next_is("public", true)) {
            pos_ += 6;
            state_ = S::AfterDoctypePublicKeyword;
          } else if (next_is("system", true)) {
            pos_ += 6;
            state_ = S::AfterDoctypeSystemKeyword;
          } else {
            doctype_.force_quirks = true;
            state_ = S::BogusDoctype;
          }
          prev_pos_ = pos_;
        }
        break;
      }
      case S::AfterDoctypePublicKeyword:
      case S::BeforeDoctypePublicIdentifier:
      case S::AfterDoctypeSystemKeyword:
      case S::BeforeDoctypeSystemIdentifier: {
        // Four states share this body: keyword tells whether whitespace still has to move the
        // state on, and is_public which identifier is filled.
        bool keyword =
            state_ == S::AfterDoctypePublicKeyword || state_ == S::AfterDoctypeSystemKeyword;
        bool is_public =
            state_ == S::AfterDoctypePublicKeyword || state_ == S::BeforeDoctypePublicIdentifier;
        int c = consume();
        if (is_whitespace(c)) {
          if (keyword) {
            state_ =
                is_public ? S::BeforeDoctypePublicIdentifier : S::BeforeDoctypeSystemIdentifier;
          }
        } else if (c == '"' || c == '\'') {
          (is_public ? doctype_.public_id : doctype_.system_id).emplace();
          bool dq = c == '"';
          state_ = is_public ? (dq ? S::DoctypePublicIdentifierDoubleQuoted
                                   : S::DoctypePublicIdentifierSingleQuoted)
                             : (dq ? S::DoctypeSystemIdentifierDoubleQuoted
                                   : S::DoctypeSystemIdentifierSingleQuoted);
        } else if (c == '>') {
          doctype_.force_quirks = true;
          state_ = S::Data;
          emit_doctype();
        } else if (c == kEof) {
          doctype_.force_quirks = true;
          emit_doctype();
          emit_eof();
        } else {
          doctype_.force_quirks = true;
          reconsume();
          state_ = S::BogusDoctype;
        }
        break;
      }
      case S::DoctypePublicIdentifierDoubleQuoted:
      case S::DoctypePublicIdentifierSingleQuoted:
      case S::DoctypeSystemIdentifierDoubleQuoted:
      case S::DoctypeSystemIdentifierSingleQuoted: {
        bool is_public = state_ == S::DoctypePublicIdentifierDoubleQuoted ||
                         state_ == S::DoctypePublicIdentifierSingleQuoted;
        bool dq = state_ == S::DoctypePublicIdentifierDoubleQuoted ||
                  state_ == S::DoctypeSystemIdentifierDoubleQuoted;
        // The emplace() at the opening quote has made this optional present, so it can be
        // dereferenced. An empty pair of quotes leaves it present and empty, not missing.
        std::string& id = is_public ? *doctype_.public_id : *doctype_.system_id;
        int c = consume();
        if (c == (dq ? '"' : '\'')) {
          state_ = is_public ? S::AfterDoctypePublicIdentifier : S::AfterDoctypeSystemIdentifier;
        } else if (c == 0) {
          id.append(kReplacement);
        } else if (c == '>') {
          // A '>' ends the doctype even inside the quotes.
          doctype_.force_quirks = true;
          state_ = S::Data;
          emit_doctype();
        } else if (c == kEof) {
          doctype_.force_quirks = true;
          emit_doctype();
          emit_eof();
        } else {
          id.push_back(static_cast<char>(c));
        }
        break;
      }
      case S::AfterDoctypePublicIdentifier:
      case S::BetweenDoctypePublicAndSystemIdentifiers: {
        int c = consume();
        if (is_whitespace(c)) {
          state_ = S::BetweenDoctypePublicAndSystemIdentifiers;
        } else if (c == '>') {
          state_ = S::Data;
          emit_doctype();
        } else if (c == '"' || c == '\'') {
          doctype_.system_id.emplace();
          state_ = c == '"' ? S::DoctypeSystemIdentifierDoubleQuoted
                            : S::DoctypeSystemIdentifierSingleQuoted;
        } else if (c == kEof) {
          doctype_.force_quirks = true;
          emit_doctype();
          emit_eof();
        } else {
          doctype_.force_quirks = true;
          reconsume();
          state_ = S::BogusDoctype;
        }
        break;
      }
      case S::AfterDoctypeSystemIdentifier: {
        int c = consume();
        if (is_whitespace(c)) break;
        if (c == '>') {
          state_ = S::Data;
          emit_doctype();
        } else if (c == kEof) {
          doctype_.force_quirks = true;
          emit_doctype();
          emit_eof();
        } else {
          reconsume();  // not a quirks trigger
          state_ = S::BogusDoctype;
        }
        break;
      }
      case S::BogusDoctype: {
        // Skips everything up to '>'; force_quirks was decided before entering and is left as it
        // is.
        int c = consume();
        if (c == '>') {
          state_ = S::Data;
          emit_doctype();
        } else if (c == kEof) {
          emit_doctype();
          emit_eof();
        }
        break;
      }
      case S::CdataSection: {
        // Nothing but "]]>" or the end of input leaves the section; '<' and '&' are plain text in
        // it.
        int c = consume();
        if (c == ']') {
          state_ = S::CdataSectionBracket;
        } else if (c == kEof) {
          emit_eof();
        } else {
          text_.push_back(static_cast<char>(c));  // U+0000 too
        }
        break;
      }
      case S::CdataSectionBracket: {
        int c = consume();
        if (c == ']') {
          state_ = S::CdataSectionEnd;
        } else {
          text_.push_back(']');
          reconsume();
          state_ = S::CdataSection;
        }
        break;
      }
      case S::CdataSectionEnd: {
        int c = consume();
        if (c == ']') {
          // The oldest bracket is text and two stay pending: "]]]>" adds one ']'.
          text_.push_back(']');
        } else if (c == '>') {
          // No token is sent here, so text after the section joins the same text_.
          state_ = S::Data;
        } else {
          text_.append("]]");
          reconsume();
          state_ = S::CdataSection;
        }
        break;
      }
      case S::CharacterReference: {
        // The temporary buffer would hold "&"; only the numeric states read it.
        int c = consume();
        if (is_alnum(c)) {
          reconsume();
          named_reference();  // the named character reference state, without a step of its own
        } else if (c == '#') {
          // Kept so that a "&#" without digits can be written out as it stood.
          temp_.assign("&#");
          state_ = S::NumericCharacterReference;
        } else {
          (in_attribute() ? attr_value_ : text_).push_back('&');
          reconsume();
          state_ = return_state_;
        }
        break;
      }
      case S::NamedCharacterReference:
        named_reference();
        break;
      case S::AmbiguousAmpersand: {
        // No name has matched, so letters and digits are copied as they are until something else
        // comes.
        int c = consume();
        if (is_alnum(c)) {
          (in_attribute() ? attr_value_ : text_).push_back(static_cast<char>(c));
        } else {
          reconsume();  // ';' is a parse error only
          state_ = return_state_;
        }
        break;
      }
      case S::NumericCharacterReference: {
        reference_code_ = 0;
        int c = consume();
        if (c == 'x' || c == 'X') {
          temp_.push_back(static_cast<char>(c));
          state_ = S::HexadecimalCharacterReferenceStart;
        } else {
          reconsume();
          state_ = S::DecimalCharacterReferenceStart;
        }
        break;
      }
      case S::HexadecimalCharacterReferenceStart:
      case S::DecimalCharacterReferenceStart: {
        bool hex = state_ == S::HexadecimalCharacterReferenceStart;
        int c = consume();
        reconsume();
        if (hex ? is_hex(c) : is_digit(c)) {
          state_ = hex ? S::HexadecimalCharacterReference : S::DecimalCharacterReference;
        } else {
          // "&#x;" comes out unchanged: "&#x" from temp_, then the ';' read again.
          flush_reference_buffer();
          state_ = return_state_;
        }
        break;
      }
      case S::HexadecimalCharacterReference:
      case S::DecimalCharacterReference: {
        bool hex = state_ == S::HexadecimalCharacterReference;
        // For "&#65;" the code goes from 0 to 6 to 65, and the ';' then writes 'A'. The cap below
        // also keeps the sum within 32 bits however many digits follow: 0x110000 * 16 + 15 is
        // 0x110000F.
        int c = consume();
        std::uint32_t digit;
        if (is_digit(c)) {
          digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && is_hex(c)) {
          digit = static_cast<std::uint32_t>(to_lower(c) - 'a' + 10);
        } else {
          if (c != ';') reconsume();  // a missing semicolon is a parse error only
          numeric_reference_end();
          break;
        }
        // Saturate: anything past U+10FFFF is replaced the same way.
        reference_code_ =
            std::min<std::uint32_t>(reference_code_ * (hex ? 16 : 10) + digit, 0x110000);
        break;
      }
    }
  } while (ready_.empty() && !done_);
}

}  // namespace lumarind::html
