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
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumarind::mci {

enum class DeviceType { MpegVideo, WaveAudio };

// One opened sound at a time, driven by the interpreter. Positions are in
// milliseconds from the start of the sound.
class Player {
 public:
  virtual ~Player() = default;

  // Opens a file for the device type; its length, or none when it cannot be
  // played (missing, unreadable, or not of a kind the type reads).
  virtual std::optional<std::uint32_t> open(const std::filesystem::path& file,
                                            DeviceType type) = 0;
  virtual void close() = 0;
  // Plays from `from` and stops by itself at `to` (from <= to <= length).
  virtual bool play(std::uint32_t from, std::uint32_t to) = 0;
  // Stops where it is; the position stays.
  virtual bool hold() = 0;
  // Moves to a position, stopped.
  virtual bool seek(std::uint32_t position) = 0;
  virtual std::uint32_t position() const = 0;
  // Whether it is playing now (false again once `to` is reached).
  virtual bool playing() const = 0;
};

// Reads command texts and drives one player; returns the command's returned
// text, or none when the device refuses it.
class Interpreter {
 public:
  explicit Interpreter(Player& player) : player_(player) {}
  std::optional<std::string> command(std::string_view text);

 private:
  Player& player_;
  std::optional<std::string> alias_;  // lower case, while a sound is open
  std::uint32_t length_ = 0;
  bool paused_ = false;
};

}  // namespace lumarind::mci
