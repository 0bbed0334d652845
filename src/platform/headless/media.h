// The in-memory sound device: the MCI command strings read by the shared
// interpreter, over a player of registered files that the manual clock drives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/mci/mci.h"

namespace lumarind {

// Plays registered files by the clock: a playing sound's position is where it
// started plus the time since, up to where it was told to stop.
class HeadlessPlayer final : public mci::Player {
 public:
  explicit HeadlessPlayer(const Instant& now) : now_(now) {}

  // Registers (or re-registers) a playable file and its length.
  void add_file(std::filesystem::path path, std::uint32_t length_ms);
  // The next command of this verb is refused, once.
  void fail_next(MediaVerb verb) { failures_.insert(verb); }

  // mci::Player
  std::optional<std::uint32_t> open(const std::filesystem::path& file,
                                    mci::DeviceType type) override;
  void close() override;
  bool play(std::uint32_t from, std::uint32_t to) override;
  bool hold() override;
  bool seek(std::uint32_t position) override;
  std::uint32_t position() const override;
  bool playing() const override;
  bool admits(mci::Verb verb) override { return failures_.erase(verb) == 0; }

 private:
  struct File {
    std::filesystem::path path;
    std::uint32_t length_ms = 0;
  };
  // Where the sound would be now if nothing stopped it.
  std::int64_t unbounded_position() const;

  const Instant& now_;
  std::vector<File> files_;
  std::set<mci::Verb> failures_;
  std::uint32_t position_ms_ = 0;  // when not playing, or where the play started
  std::uint32_t end_ms_ = 0;
  std::optional<Instant> started_;
};

// The Media service: records every command text, then interprets it.
class HeadlessMedia final : public Media {
 public:
  explicit HeadlessMedia(const Instant& now) : player_(now) {}
  HeadlessMedia(const HeadlessMedia&) = delete;
  HeadlessMedia& operator=(const HeadlessMedia&) = delete;

  std::optional<std::string> command(std::string_view text) override;

  HeadlessPlayer& player() { return player_; }
  const std::vector<std::string>& commands() const { return commands_; }
  bool is_open() const { return interpreter_.is_open(); }

 private:
  HeadlessPlayer player_;
  mci::Interpreter interpreter_{player_};
  std::vector<std::string> commands_;
};

}  // namespace lumarind
