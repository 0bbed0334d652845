#include "platform/gtk/player.h"

#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace lumarind::gtk {

namespace {

// How long a seek or a state change may take before it counts as refused.
constexpr GstClockTime settle_timeout = 10 * GST_SECOND;
// How long an open may take: the first one of a run loads the decoders' and
// the sound output's plugins, after GStreamer may have scanned every plugin
// to build a fresh registry; on a loaded machine that is slow.
constexpr GstClockTime open_timeout = 30 * GST_SECOND;

// playbin's "flags": audio only, with its own volume.
constexpr guint play_flag_audio = 1u << 1;
constexpr guint play_flag_soft_volume = 1u << 4;

bool gstreamer_ready() {
  static const bool ready = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  return ready;
}

std::uint32_t to_ms(gint64 ns) {
  if (ns <= 0) return 0;
  return static_cast<std::uint32_t>(std::min<gint64>(ns / GST_MSECOND, 0xFFFFFFFFll));
}

// Whether `message` tells that `pipeline` finished its change to paused.
bool reports_paused(GstMessage* message, GstElement* pipeline) {
  if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline)) return false;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE) return true;
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STATE_CHANGED) return false;
  GstState now = GST_STATE_NULL;
  GstState pending = GST_STATE_NULL;
  gst_message_parse_state_changed(message, nullptr, &now, &pending);
  return now == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING;
}

// Waits, at most `timeout`, on the pipeline's own bus for its asynchronous
// change to paused: true once it has prerolled, false on an element's error
// or when the time is up.
bool await_preroll(GstElement* pipeline, GstBus* bus, GstClockTime timeout) {
  constexpr auto awaited = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE |
                                                       GST_MESSAGE_STATE_CHANGED);
  const gint64 deadline =
      g_get_monotonic_time() + static_cast<gint64>(GST_TIME_AS_USECONDS(timeout));
  for (gint64 left = deadline - g_get_monotonic_time(); left > 0;
       left = deadline - g_get_monotonic_time()) {
    GstMessage* message = gst_bus_timed_pop_filtered(bus, left * GST_USECOND, awaited);
    if (message == nullptr) return false;
    const bool failed = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
    const bool paused = !failed && reports_paused(message, pipeline);
    gst_message_unref(message);
    if (failed) return false;
    if (paused) return true;
  }
  return false;
}

}  // namespace

bool is_wave_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, 12> head{};
  if (!in.read(head.data(), head.size())) return false;
  return std::string_view(head.data(), 4) == "RIFF" &&
         std::string_view(head.data() + 8, 4) == "WAVE";
}

PlaybinPlayer::PlaybinPlayer(std::string audio_sink) : audio_sink_(std::move(audio_sink)) {}

PlaybinPlayer::~PlaybinPlayer() { close(); }

std::optional<std::uint32_t> PlaybinPlayer::preroll() const {
  const GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  if (change == GST_STATE_CHANGE_FAILURE) return std::nullopt;
  GstBus* bus = gst_element_get_bus(pipeline_);
  bool ready = change != GST_STATE_CHANGE_ASYNC || await_preroll(pipeline_, bus, open_timeout);
  // An error an element reported even after the pipeline paused refuses the file.
  if (GstMessage* failure = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    ready = false;
    gst_message_unref(failure);
  }
  gst_object_unref(bus);
  gint64 duration = 0;
  if (!ready || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) ||
      to_ms(duration) == 0) {
    return std::nullopt;
  }
  return to_ms(duration);
}

bool PlaybinPlayer::settle() const {
  GstState state = GST_STATE_NULL;
  return gst_element_get_state(pipeline_, &state, nullptr, settle_timeout) !=
         GST_STATE_CHANGE_FAILURE;
}

std::optional<std::uint32_t> PlaybinPlayer::open(const std::filesystem::path& file,
                                                 mci::DeviceType type) {
  close();
  if (!gstreamer_ready()) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  // The wave device reads only wave files; the MPEG one reads any sound.
  if (type == mci::DeviceType::WaveAudio && !is_wave_file(file)) return std::nullopt;

  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  if (uri == nullptr) return std::nullopt;
  pipeline_ = gst_element_factory_make("playbin", nullptr);
  if (pipeline_ == nullptr) {
    g_free(uri);
    return std::nullopt;
  }
  gst_object_ref_sink(pipeline_);
  g_object_set(pipeline_, "uri", uri, "flags", play_flag_audio | play_flag_soft_volume, nullptr);
  g_free(uri);
  if (!audio_sink_.empty()) {
    GstElement* sink = gst_parse_bin_from_description(audio_sink_.c_str(), TRUE, nullptr);
    if (sink == nullptr) sink = gst_parse_launch(audio_sink_.c_str(), nullptr);
    if (sink != nullptr) g_object_set(pipeline_, "audio-sink", sink, nullptr);
  }

  const std::optional<std::uint32_t> length = preroll();
  if (!length) {
    close();
    return std::nullopt;
  }
  length_ = *length;
  playing_ = false;
  stopped_at_ = 0;
  end_ = length_;
  return length_;
}

void PlaybinPlayer::close() {
  if (pipeline_ == nullptr) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  length_ = 0;
  playing_ = false;
  stopped_at_ = 0;
  end_ = 0;
}

void PlaybinPlayer::drain() const {
  if (pipeline_ == nullptr) return;
  GstBus* bus = gst_element_get_bus(pipeline_);
  while (GstMessage* message = gst_bus_pop_filtered(
             bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
    if (playing_) {
      // The play reached its stop (or the stream broke off): it holds there.
      playing_ = false;
      stopped_at_ = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS
                        ? end_
                        : query_position().value_or(stopped_at_);
      gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    }
    gst_message_unref(message);
  }
  gst_object_unref(bus);
}

std::optional<std::uint32_t> PlaybinPlayer::query_position() const {
  gint64 at = 0;
  if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at)) return std::nullopt;
  return std::min(to_ms(at), length_);
}

bool PlaybinPlayer::play(std::uint32_t from, std::uint32_t to) {
  if (pipeline_ == nullptr) return false;
  drain();
  from = std::min(from, length_);
  to = std::clamp(to, from, length_);
  end_ = to;
  if (from == to) {
    // Nothing to play: it is over at once.
    if (!hold()) return false;
    stopped_at_ = to;
    return true;
  }
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  if (!settle()) return false;
  // A stop at the length itself is the stream's own end.
  const bool to_end = to >= length_;
  const bool sought = gst_element_seek(
      pipeline_, 1.0, GST_FORMAT_TIME,
      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
      gint64{from} * GST_MSECOND, to_end ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
      to_end ? gint64{-1} : gint64{to} * GST_MSECOND);
  if (!sought || !settle()) return false;
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    return false;
  }
  stopped_at_ = from;
  playing_ = true;
  return true;
}

bool PlaybinPlayer::hold() {
  if (pipeline_ == nullptr) return false;
  drain();
  if (playing_) stopped_at_ = query_position().value_or(stopped_at_);
  playing_ = false;
  return gst_element_set_state(pipeline_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE && settle();
}

bool PlaybinPlayer::seek(std::uint32_t position) {
  if (pipeline_ == nullptr) return false;
  drain();
  position = std::min(position, length_);
  playing_ = false;
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  if (!settle()) return false;
  const bool sought = gst_element_seek_simple(
      pipeline_, GST_FORMAT_TIME,
      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
      gint64{position} * GST_MSECOND);
  if (!sought || !settle()) return false;
  stopped_at_ = position;
  end_ = length_;
  return true;
}

std::uint32_t PlaybinPlayer::position() const {
  if (pipeline_ == nullptr) return 0;
  drain();
  if (!playing_) return stopped_at_;
  return std::min(query_position().value_or(stopped_at_), end_);
}

bool PlaybinPlayer::playing() const {
  if (pipeline_ == nullptr) return false;
  drain();
  return playing_;
}

}  // namespace lumarind::gtk
