/*
 * Feeds HTML to the tokenizer and compares the tokens, as a whole list where the input alone
 * decides and one by one through next() where the caller has to step in. Stepping in depends on
 * order: the content state is switched after a start tag has come out and before the next token is
 * asked for. The expected lists also fix how text is grouped, since neighbouring characters and
 * decoded references come out as one Character token. The whole-list tests use tokens_of, which
 * checks for the closing EndOfFile and takes it off.
 */
#include "html/tokenizer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lumarind::html {

// Readable failure messages: the token in the html5lib notation.
void PrintTo(const Token& token, std::ostream* out) {
  // gtest finds this function by argument-dependent lookup, so it has to stay in the namespace of
  // the token types and outside the unnamed one below.
  if (auto* d = std::get_if<Doctype>(&token)) {
    *out << "DOCTYPE(" << d->name.value_or("<none>") << ", " << d->public_id.value_or("<none>")
         << ", " << d->system_id.value_or("<none>") << (d->force_quirks ? ", quirks)" : ")");
  } else if (auto* s = std::get_if<StartTag>(&token)) {
    *out << "StartTag(" << s->name;
    for (const auto& a : s->attributes) *out << ' ' << a.name << "=\"" << a.value << '"';
    *out << (s->self_closing ? " /)" : ")");
  } else if (auto* e = std::get_if<EndTag>(&token)) {
    *out << "EndTag(" << e->name << ')';
  } else if (auto* c = std::get_if<Comment>(&token)) {
    *out << "Comment(" << c->data << ')';
  } else if (auto* t = std::get_if<Character>(&token)) {
    *out << "Character(" << t->text << ')';
  } else {
    *out << "EndOfFile";
  }
}

namespace {

std::vector<Token> without_eof(std::vector<Token> tokens) {
  // Checked here once, so the expected lists don't have to repeat the end token.
  EXPECT_TRUE(!tokens.empty() && std::holds_alternative<EndOfFile>(tokens.back()));
  tokens.pop_back();
  return tokens;
}

std::vector<Token> tokens_of(std::string_view input) { return without_eof(tokenize(input)); }

TEST(HtmlTokenizer, LeadingByteOrderMarkIsSkippedOnlyAtTheStart) {
  EXPECT_EQ(tokens_of("\xEF\xBB\xBFGo\xEF\xBB\xBF"),
            std::vector<Token>{Character{"Go\xEF\xBB\xBF"}});
  // The mark leaves no text behind that would come out as a Character before the doctype.
  EXPECT_EQ(tokens_of("\xEF\xBB\xBF<!DOCTYPE x>"),
            (std::vector<Token>{Doctype{"x", std::nullopt, std::nullopt, false}}));

  // With Keep, the same three bytes stay at the front of the text.
  Tokenizer keep("\xEF\xBB\xBFGo", LeadingBom::Keep);
  EXPECT_EQ(keep.next(), Token{Character{"\xEF\xBB\xBFGo"}});
}

TEST(HtmlTokenizer, CarriageReturnsBecomeLineFeedsEverywhere) {
  // Each input yields exactly one token, with the line breaks in a different place: text,
  // attribute value, comment, bogus comment and doctype identifier.
  struct Case {
    std::string_view input;
    Token expected;
  };
  // A pair counts as one line feed and so does a lone carriage return: "\r\r\n" is one of each and
  // gives two.
  const Case cases[] = {
      {"a\r\nb\rc\n\r\nd", Character{"a\nb\nc\n\nd"}},
      {"<a title='x\r\ny\rz'>", StartTag{"a", {{"title", "x\ny\nz"}}, false}},
      {"<!--\r\n-->", Comment{"\n"}},
      {"<?x\r\r\n>", Comment{"?x\n\n"}},
      {"<!DOCTYPE a PUBLIC '\r\n'>", Doctype{"a", "\n", std::nullopt, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens_of(c.input), std::vector<Token>{c.expected}) << c.input;
  }
}

TEST(HtmlTokenizer, BookmarkExportAnchor) {
  // In the attribute, "&amp;" is decoded but "&copy=" is left as written, because a reference with
  // no semicolon before an equals sign is literal there; otherwise such query strings would be
  // damaged. Names are lowered, and the second add_date is dropped in favour of the first.
  auto tokens = tokens_of(
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<DT><A "
      "HREF=\"https://x.example/?a=1&amp;b=2&copy=3\" "
      "ADD_DATE=\"1\" add_date=\"2\">Caf&eacute; &amp; Bar</A>");
  std::vector<Token> expected = {
      Doctype{"netscape-bookmark-file-1", std::nullopt, std::nullopt, false},
      Character{"\n"},
      StartTag{"dt", {}, false},
      StartTag{"a", {{"href", "https://x.example/?a=1&b=2&copy=3"}, {"add_date", "1"}}, false},
      Character{"Caf\xC3\xA9 & Bar"},
      EndTag{"a"},
  };
  EXPECT_EQ(tokens, expected);
}

TEST(HtmlTokenizer, DuplicateAttributesDroppedInTagsWithManyAttributes) {
  std::string input = "<p";
  std::vector<Attribute> expected;
  // Builds a0 to a39, enough that a lookup meant for tags with few attributes would not be the
  // only one tried.
  for (int i = 0; i < 40; ++i) {
    const std::string number = std::to_string(i);
    input += " a" + number + "=" + number;
    expected.push_back({"a" + number, number});
  }
  // Repeats one from the middle in capitals, the last, and the first with no value; all three are
  // dropped. Only "new" is added, after the forty.
  input += " A3=x a39=y new=z a0>";
  expected.push_back({"new", "z"});
  EXPECT_EQ(tokens_of(input), (std::vector<Token>{StartTag{"p", expected, false}}));
}

TEST(HtmlTokenizer, CallerSwitchesContentStateAfterStartTag) {
  Tokenizer tokenizer("<title>a<b>&amp;</title><script><!--<script></script>--></script>x");
  EXPECT_EQ(tokenizer.next(), (Token{StartTag{"title", {}, false}}));
  // In this state "<b>" is plain text while "&amp;" is still decoded.
  tokenizer.set_state(State::Rcdata);
  EXPECT_EQ(tokenizer.next(), Token{Character{"a<b>&"}});
  EXPECT_EQ(tokenizer.next(), Token{EndTag{"title"}});
  // The matching end tag has put the tokenizer back to normal markup, so this tag is read without
  // another switch.
  EXPECT_EQ(tokenizer.next(), (Token{StartTag{"script", {}, false}}));
  tokenizer.set_state(State::ScriptData);
  // "<!--" followed by "<script>" makes the first "</script>" part of the text. Only after "-->"
  // does an end tag close the element.
  EXPECT_EQ(tokenizer.next(), Token{Character{"<!--<script></script>-->"}});
  EXPECT_EQ(tokenizer.next(), Token{EndTag{"script"}});
  EXPECT_EQ(tokenizer.next(), Token{Character{"x"}});
  EXPECT_EQ(tokenizer.next(), Token{EndOfFile{}});
  // Asking again after the end is allowed and repeats EndOfFile.
  EXPECT_EQ(tokenizer.next(), Token{EndOfFile{}});
}

TEST(HtmlTokenizer, CdataSectionOnlyInForeignContent) {
  // Outside foreign content this is a bogus comment that runs to the first ">", the one in "]]>",
  // so the brackets become part of its data.
  EXPECT_EQ(tokens_of("<![CDATA[a<b]]>c"),
            (std::vector<Token>{Comment{"[CDATA[a<b]]"}, Character{"c"}}));
  Tokenizer foreign("<![CDATA[a<b]]>c");
  foreign.set_foreign_content(true);
  // The section's text and the "c" after it join into one token.
  EXPECT_EQ(foreign.next(), Token{Character{"a<bc"}});
}

TEST(HtmlTokenizer, BytesItDoesNotInterpretPassThrough) {
  // Invalid UTF-8 is not ours to repair; it must neither crash nor vanish.
  EXPECT_EQ(tokens_of("\xFF<a b='\xC3'>\xE2\x82"),
            (std::vector<Token>{Character{"\xFF"}, StartTag{"a", {{"b", "\xC3"}}, false},
                                Character{"\xE2\x82"}}));
}

TEST(HtmlTokenizer, EndOfInputInsideConstructs) {
  struct Case {
    std::string_view input;
    std::vector<Token> expected;
  };
  // What is unfinished at the end differs by construct: a tag is dropped, a comment is kept, "&am"
  // stays literal, a numeric reference is decoded without its semicolon, and a doctype comes out
  // with quirks forced.
  const Case cases[] = {
      {"x<a href='y", {Character{"x"}}},
      {"x<!-- y", {Character{"x"}, Comment{" y"}}},
      {"x&am", {Character{"x&am"}}},
      {"x&#x41", {Character{"xA"}}},
      {"<!DOCTYPE", {Doctype{std::nullopt, std::nullopt, std::nullopt, true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace lumarind::html
