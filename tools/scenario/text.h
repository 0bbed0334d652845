// The words and values of a scenario script line: splitting, the escapes of
// TEXT arguments and the checked numbers of the command arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarind::scenario {

// What was wrong with a script line.
struct ScriptError {
  std::string message;
};

std::string_view trim(std::string_view text);

// Splits off the first word and the one blank after it; what follows is a
// TEXT argument, kept as written.
std::string_view take_word(std::string_view& rest);

// The words of an argument list; a " #" starts a comment.
std::vector<std::string> words_of(std::string_view rest);

// A TEXT argument: \n, \r, \t, \\, \xHH (one byte) and \u{HEX} (one code
// point) so that control and invisible characters can be written; any other
// backslash stays as it is.
std::string unescape(std::string_view text);

// A decimal integer of at most 10^12 in magnitude, with an optional sign.
std::optional<std::int64_t> to_int(std::string_view text);
// A finite decimal number, the whole text.
std::optional<float> to_float(std::string_view text);

// The checked forms; each throws ScriptError.
std::int32_t to_coordinate(std::string_view text);
bool to_switch(std::string_view text);  // on | off
void expect_count(const std::vector<std::string>& args, std::size_t count, std::string_view usage);

std::string replace_all(std::string text, std::string_view from, const std::string& to);

}  // namespace lumarind::scenario
