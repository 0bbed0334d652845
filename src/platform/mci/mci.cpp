/*
 * Turns one MCI command text into calls on a single Player and answers with the returned text, or
 * with none for a refusal. command splits the text, compares the lower-cased verb and alias, and
 * hands the words to the private method for that verb. Apart from open and close all, a verb
 * reaches its method only when its alias matches the open one. A successful open sets alias_ and
 * length_, close clears them, and the range checks of play and seek rely on length_ in between.
 * paused_ records what the player itself cannot tell: whether a silent sound was paused or
 * stopped.
 */
#include "platform/mci/mci.h"

#include <cctype>

namespace lumarind::mci {

namespace {

std::string lower(std::string_view word) {
  std::string out(word);
  // tolower is undefined for negative values, which a plain char can hold for bytes of 0x80 and
  // above, hence the cast through unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<DeviceType> device_type(std::string_view word) {
  const std::string type = lower(word);
  if (type == "mpegvideo") return DeviceType::MpegVideo;
  if (type == "waveaudio") return DeviceType::WaveAudio;
  return std::nullopt;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::vector<std::string>> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '"') {
      // A quotation mark counts only at the start of a word: ab"c d" gives the two words ab"c and
      // d". An empty pair of quotes yields an empty word.
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      words.emplace_back(text.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_blank(text[end])) ++end;
    words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

std::optional<std::uint32_t> parse_number(std::string_view word) {
  // Ten digits at most keep n below 10^10, so the 64-bit sum cannot overflow. 4294967296 passes
  // here and is refused by the range check after the loop.
  if (word.empty() || word.size() > 10) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

std::optional<std::string> Interpreter::command(std::string_view text) {
  const auto split = split_words(text);
  if (!split || split->size() < 2) return std::nullopt;
  const std::vector<std::string>& words = *split;
  const std::string verb = lower(words[0]);
  // open goes first because its second word is a path, which must keep its case and is no alias to
  // match.
  if (verb == "open") return open(words);

  const std::string alias = lower(words[1]);
  // Tested before the alias check, so close all succeeds even when nothing is open.
  if (verb == "close" && alias == "all") {
    if (!player_.admits(Verb::Close)) return std::nullopt;
    return close();
  }
  if (!alias_ || *alias_ != alias) return std::nullopt;
  if (verb == "close") {
    if (words.size() != 2 || !player_.admits(Verb::Close)) return std::nullopt;
    return close();
  }
  if (verb == "set") return set(words);
  if (verb == "status") return status(words);
  if (verb == "play" || verb == "resume") return play(words, verb == "resume");
  if (verb == "pause" || verb == "stop") return pause(words, verb == "stop");
  if (verb == "seek") return seek(words);
  return std::nullopt;
}

std::optional<std::string> Interpreter::open(const std::vector<std::string>& words) {
  // open "PATH" type TYPE alias ALIAS
  if (words.size() != 6 || lower(words[2]) != "type" || lower(words[4]) != "alias") {
    return std::nullopt;
  }
  // Asked only once the words have the right shape, so a malformed open never reaches the player.
  if (!player_.admits(Verb::Open)) return std::nullopt;
  const auto type = device_type(words[3]);
  // One sound at a time: an alias in use, or any other, refuses the open.
  if (!type || alias_) return std::nullopt;
  const auto length = player_.open(std::filesystem::path(words[1]), *type);
  if (!length) return std::nullopt;
  // State changes only after the player has opened the file; a failed open leaves the interpreter
  // without an alias, ready for another try.
  alias_ = lower(words[5]);
  length_ = *length;
  paused_ = false;
  return std::string();
}

std::optional<std::string> Interpreter::close() {
  if (alias_) player_.close();
  alias_.reset();
  length_ = 0;
  paused_ = false;
  return std::string();
}

std::optional<std::string> Interpreter::set(const std::vector<std::string>& words) {
  if (!player_.admits(Verb::Set)) return std::nullopt;
  // Positions are always milliseconds; that is the only format accepted.
  if (words.size() == 5 && lower(words[2]) == "time" && lower(words[3]) == "format") {
    const std::string format = lower(words[4]);
    if (format == "milliseconds" || format == "ms") return std::string();
  }
  return std::nullopt;
}

std::optional<std::string> Interpreter::status(const std::vector<std::string>& words) {
  if (words.size() != 3 || !player_.admits(Verb::Status)) return std::nullopt;
  const std::string item = lower(words[2]);
  if (item == "length") return std::to_string(length_);
  if (item == "position") return std::to_string(player_.position());
  // playing() is asked first because the player stops by itself at the end of a range without
  // telling the interpreter.
  if (item == "mode") return player_.playing() ? "playing" : paused_ ? "paused" : "stopped";
  return std::nullopt;
}

std::optional<std::string> Interpreter::play(const std::vector<std::string>& words, bool resume) {
  // play ALIAS [from N] [to M]; resume takes no range.
  std::optional<std::uint32_t> from;
  std::optional<std::uint32_t> to;
  // Options are read in pairs from the third word on. In "play a from 10 to" the last key has no
  // partner, so the whole command is refused; a repeated key keeps its last value.
  for (std::size_t i = 2; i < words.size(); i += 2) {
    if (i + 1 >= words.size() || resume) return std::nullopt;
    const std::string key = lower(words[i]);
    const auto n = parse_number(words[i + 1]);
    if (!n) return std::nullopt;
    if (key == "from") {
      from = n;
    } else if (key == "to") {
      to = n;
    } else {
      return std::nullopt;
    }
  }
  // Both bounds may equal the length: for a sound of 5000 ms, from 5000 is accepted and 5001 is
  // refused.
  if ((from && *from > length_) || (to && *to > length_)) return std::nullopt;
  if (from && to && *from > *to) return std::nullopt;
  if (!player_.admits(Verb::Play)) return std::nullopt;
  // Without from, play goes on at the current position. At 3000 of 5000 ms, "to 2000" gives start
  // 3000 and end 2000, so the player is only sought to 3000 and does not sound.
  const std::uint32_t start = from.value_or(player_.position());
  const std::uint32_t end = to.value_or(length_);
  // At or past the end already: the play is over at once, where it starts.
  const bool started = start < end ? player_.play(start, end) : player_.seek(start);
  if (!started) return std::nullopt;
  paused_ = false;
  return std::string();
}

std::optional<std::string> Interpreter::pause(const std::vector<std::string>& words, bool stop) {
  if (words.size() != 2) return std::nullopt;
  if (!stop && !player_.admits(Verb::Pause)) return std::nullopt;
  // Read before hold(), after which the player no longer reports that it was playing.
  const bool was_playing = player_.playing();
  if (!player_.hold()) return std::nullopt;
  // Pausing a stopped sound leaves it stopped, and pausing twice leaves it paused; stop clears the
  // mark in either case.
  paused_ = !stop && (was_playing || paused_);
  return std::string();
}

std::optional<std::string> Interpreter::seek(const std::vector<std::string>& words) {
  if (words.size() != 4 || lower(words[2]) != "to" || !player_.admits(Verb::Seek)) {
    return std::nullopt;
  }
  const std::string where = lower(words[3]);
  std::optional<std::uint32_t> target;
  if (where == "start") {
    target = 0;
  } else if (where == "end") {
    target = length_;
  } else {
    target = parse_number(where);
  }
  // An unreadable number leaves target empty and is refused together with one beyond the length.
  if (!target || *target > length_) return std::nullopt;
  // Seeking stops the device.
  if (!player_.seek(*target)) return std::nullopt;
  paused_ = false;
  return std::string();
}

}  // namespace lumarind::mci
