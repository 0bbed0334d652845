// The MCI command-string protocol, as the music player speaks it, served over
// any sound player: the words of a command text are read here once, so every
// backend that is not Windows (the in-memory one, the GStreamer one) gives the
// same returned texts and the same refusals as the Windows device would.
//
// Commands understood (case-insensitive words, a quoted word kept whole):
//   open "PATH" type mpegvideo|waveaudio alias NAME
//   close NAME | close all
//   set NAME time format milliseconds|ms
//   status NAME length|position|mode          -> "N" | "playing"/"paused"/"stopped"
//   play NAME [from N] [to M] | resume NAME
//   pause NAME | stop NAME
//   seek NAME to start|end|N
// Anything else, or a command for an alias that is not open, is refused.
// A successful command other than status returns the empty text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarind::mci {

enum class DeviceType { MpegVideo, WaveAudio };

// The verbs of the protocol (resume counts as play, stop as pause).
enum class Verb { Open, Play, Pause, Seek, Status, Set, Close };

// One opened sound at a time, driven by the interpreter. Positions are in
// milliseconds from the start of the sound.
class Player {
 public:
  virtual ~Player() = default;

  // Opens a file for the device type; its length, or none when it cannot be
  // played (missing, unreadable, or not of a kind the type reads).
  virtual std::optional<std::uint32_t> open(const std::filesystem::path& file, DeviceType type) = 0;
  virtual void close() = 0;
  // Plays from `from` and stops by itself at `to` (from < to <= length).
  virtual bool play(std::uint32_t from, std::uint32_t to) = 0;
  // Stops where it is; the position stays.
  virtual bool hold() = 0;
  // Moves to a position (at most the length), stopped.
  virtual bool seek(std::uint32_t position) = 0;
  virtual std::uint32_t position() const = 0;
  // Whether it is playing now (false again once `to` is reached).
  virtual bool playing() const = 0;
  // Whether the device takes a command of this verb now: asked once per
  // command, when its words name the verb and the device, before it takes
  // effect. A device may refuse any command; most never do.
  virtual bool admits(Verb) { return true; }
};

// The words of a command text: separated by spaces or tabs, a quoted word
// kept whole without its quotation marks; none when a quote is not closed.
std::optional<std::vector<std::string>> split_words(std::string_view text);

// A decimal number of 1 to 10 digits that fits 32 bits; none otherwise.
std::optional<std::uint32_t> parse_number(std::string_view word);

// Reads command texts and drives one player; returns the command's returned
// text, or none when the device refuses it.
class Interpreter {
 public:
  explicit Interpreter(Player& player) : player_(player) {}
  std::optional<std::string> command(std::string_view text);
  // Whether a sound is open under an alias.
  bool is_open() const { return alias_.has_value(); }

 private:
  std::optional<std::string> open(const std::vector<std::string>& words);
  std::optional<std::string> set(const std::vector<std::string>& words);
  std::optional<std::string> status(const std::vector<std::string>& words);
  std::optional<std::string> play(const std::vector<std::string>& words, bool resume);
  std::optional<std::string> pause(const std::vector<std::string>& words, bool stop);
  std::optional<std::string> seek(const std::vector<std::string>& words);
  std::optional<std::string> close();

  Player& player_;
  std::optional<std::string> alias_;  // lower case, while a sound is open
  std::uint32_t length_ = 0;
  bool paused_ = false;
};

}  // namespace lumarind::mci
