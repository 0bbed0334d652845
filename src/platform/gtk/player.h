// A sound player over a GStreamer playbin, driven by the MCI command-string
// interpreter. Every call blocks until the pipeline has done what was asked
// (as MCI's commands do) and reads the pipeline's bus itself, so it needs no
// main loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/mci/mci.h"

using GstElement = struct _GstElement;

namespace lumarind::gtk {

class PlaybinPlayer final : public mci::Player {
 public:
  // `audio_sink` is a gst-launch description of the sink ("fakesink sync=true"
  // in tests); empty for the desktop's default output.
  explicit PlaybinPlayer(std::string audio_sink = {});
  ~PlaybinPlayer() override;
  PlaybinPlayer(const PlaybinPlayer&) = delete;
  PlaybinPlayer& operator=(const PlaybinPlayer&) = delete;

  std::optional<std::uint32_t> open(const std::filesystem::path& file,
                                    mci::DeviceType type) override;
  void close() override;
  bool play(std::uint32_t from, std::uint32_t to) override;
  bool hold() override;
  bool seek(std::uint32_t position) override;
  std::uint32_t position() const override;
  bool playing() const override;

 private:
  // Reads what the pipeline reported; an end of stream stops the play.
  void drain() const;
  bool settle() const;
  // Pauses a new pipeline, waiting on its bus until it has prerolled or
  // failed; its length then, or nothing when the file cannot be played.
  std::optional<std::uint32_t> preroll() const;
  std::optional<std::uint32_t> query_position() const;

  std::string audio_sink_;
  GstElement* pipeline_ = nullptr;
  std::uint32_t length_ = 0;
  mutable bool playing_ = false;
  mutable std::uint32_t stopped_at_ = 0;  // the position while not playing
  std::uint32_t end_ = 0;                 // where the current play stops
};

// Whether the file starts as a RIFF WAVE file does.
bool is_wave_file(const std::filesystem::path& file);

}  // namespace lumarind::gtk
