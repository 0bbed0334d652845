/*
 * Simulates playback without running anything: play stores a start position, an end and the clock
 * reading, and position and playing are worked out from these whenever asked. Holding, seeking,
 * opening or closing drops the reading, which freezes the position.
 */
#include "platform/headless/media.h"

#include <algorithm>
#include <cctype>

namespace lumarind {

void HeadlessPlayer::add_file(std::filesystem::path path, std::uint32_t length_ms) {
  const auto it =
      std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.path == path; });
  if (it != files_.end()) {
    it->length_ms = length_ms;
  } else {
    files_.push_back({std::move(path), length_ms});
  }
}

std::optional<std::uint32_t> HeadlessPlayer::open(const std::filesystem::path& file,
                                                  mci::DeviceType type) {
  const auto it =
      std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.path == file; });
  if (it == files_.end()) return std::nullopt;
  // The wave device reads only wave files; the MPEG one reads both.
  std::string extension = file.extension().string();
  // Lower-cased so that ".WAV" also passes the wave check.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type == mci::DeviceType::WaveAudio && extension != ".wav") return std::nullopt;
  position_ms_ = 0;
  end_ms_ = it->length_ms;
  started_.reset();
  return it->length_ms;
}

void HeadlessPlayer::close() {
  position_ms_ = 0;
  end_ms_ = 0;
  started_.reset();
}

bool HeadlessPlayer::play(std::uint32_t from, std::uint32_t to) {
  position_ms_ = from;
  end_ms_ = to;
  started_ = now_;
  return true;
}

bool HeadlessPlayer::hold() {
  // Must come before the reset, which would make position return the play's starting point. Played
  // from 1000 to 5000 and held 1500 ms later, it stays at 2500.
  position_ms_ = position();
  started_.reset();
  return true;
}

bool HeadlessPlayer::seek(std::uint32_t position) {
  position_ms_ = position;
  started_.reset();
  return true;
}

std::int64_t HeadlessPlayer::unbounded_position() const {
  if (!started_) return position_ms_;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(now_ - *started_).count();
  // A clock set back never puts the position before the start.
  return std::int64_t{position_ms_} + std::max<std::int64_t>(0, elapsed);
}

std::uint32_t HeadlessPlayer::position() const {
  if (!started_) return position_ms_;
  // Capped in 64 bits before narrowing, so a long wait cannot wrap around.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(unbounded_position(), end_ms_));
}

bool HeadlessPlayer::playing() const { return started_ && unbounded_position() < end_ms_; }

std::optional<std::string> HeadlessMedia::command(std::string_view text) {
  // Recorded first, so commands that the interpreter refuses are listed too.
  commands_.emplace_back(text);
  return interpreter_.command(text);
}

}  // namespace lumarind
