/*
 * Plays one local audio file by sending text commands to a media device and mirroring its answers
 * in AppState. music_choose checks the path, replaces the open track and starts it; music_toggle
 * and music_seek act on that track and finish with music_poll, which copies position and mode
 * back. music_tick repeats the poll while the Music panel is open. A nonzero track_length_ms is
 * the shared sign that a track is loaded.
 */
#include "music/music.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "utf8/utf8.h"

namespace lumarind {

namespace {

// These commands spell out the alias, which must stay equal to music_alias: music_open_command
// opens the device under that constant, and a differing name would address another device.
const std::string close_command = "close lumarindTrack";
const std::string time_format_command = "set lumarindTrack time format milliseconds";
const std::string length_command = "status lumarindTrack length";
const std::string position_command = "status lumarindTrack position";
const std::string mode_command = "status lumarindTrack mode";
const std::string play_command = "play lumarindTrack";
const std::string play_from_start_command = "play lumarindTrack from 0";
const std::string pause_command = "pause lumarindTrack";

// Playing within this much of the end starts the track over.
constexpr std::uint32_t end_margin_ms = 100;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive path ("C:\music\a.mp3"), or a rooted path where the system has no
// drives.
bool is_absolute_path(std::string_view path) {
  // The separator after the colon is required, so a drive-relative path such as "C:a.mp3" does not
  // count as absolute.
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && is_separator(path[2])) {
    return true;
  }
#ifdef _WIN32
  return false;
#else
  return !path.empty() && path[0] == '/';
#endif
}

// Network shares and device paths begin with two separators; Windows takes
// either slash as one, so "//server/share" is refused as well as "\\server".
bool is_network_or_device_path(std::string_view path) {
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

bool has_control_or_invalid(std::string_view path) {
  for (std::size_t pos = 0; pos < path.size();) {
    const utf8::Decoded d = utf8::decode_at(path, pos);
    if (!d.valid || utf8::is_control(d.code_point)) return true;
    pos += d.length;
  }
  return false;
}

// The chosen path as UTF-8; none when the system's path cannot be expressed.
std::optional<std::string> path_text(const std::filesystem::path& path) {
  try {
    // The conversion can throw for a name that has no Unicode form; the caller then gets no path
    // and shows a notice instead of failing.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct PlayerReading {
  std::uint32_t position_ms = 0;
  std::uint32_t length_ms = 0;
  bool playing = false;
};

// Copies the three values in one access, so callers can send media commands afterwards without
// holding AppState.
PlayerReading read_player() {
  return with_app_state([](AppState& state) {
    return PlayerReading{state.track_position_ms, state.track_length_ms, state.playing};
  });
}

}  // namespace

std::optional<std::uint32_t> parse_ms(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    // "4294967295" passes, while "4294967296" is rejected at its last digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

TrackCheck check_track_path(std::string_view path) {
  // A quotation mark would end the quoted path in music_open_command early. The double-separator
  // test is needed besides the absolute one, since "//server/share" starts with "/" and would pass
  // as rooted where there are no drives.
  if (is_network_or_device_path(path) || path.find('"') != std::string_view::npos ||
      has_control_or_invalid(path) || !is_absolute_path(path)) {
    return {std::nullopt, notices::choose_local_file};
  }
  // Searching backwards and taking base() gives the index just after the last separator: 9 for
  // "C:\music\a.mp3", which leaves "a.mp3" as the name and "mp3" as the extension.
  const auto name_start =
      std::find_if(path.rbegin(), path.rend(), is_separator).base() - path.begin();
  const std::string_view name = path.substr(static_cast<std::size_t>(name_start));
  const std::size_t dot = name.rfind('.');
  const std::string extension =
      dot == std::string_view::npos ? std::string() : utf8::ascii_lower(name.substr(dot + 1));
  if (extension == "mp3") return {TrackFile{"mpegvideo", std::string(name)}, {}};
  if (extension == "wav") return {TrackFile{"waveaudio", std::string(name)}, {}};
  return {std::nullopt, notices::choose_audio_file};
}

std::string music_open_command(std::string_view path, std::string_view device_type) {
  std::string command = "open \"";
  command += path;
  command += "\" type ";
  command += device_type;
  command += " alias ";
  command += music_alias;
  return command;
}

void music_choose(Media& media, Dialogs& dialogs, const Clock& clock) {
  const std::vector<FileFilter> filters = {{"Audio (*.mp3;*.wav)", {"*.mp3", "*.wav"}}};
  const std::optional<std::filesystem::path> chosen = dialogs.choose_file(filters);
  if (!chosen) return;
  const std::optional<std::string> path = path_text(*chosen);
  // A path that could not be converted yields an empty check without a refusal text, which is why
  // the notice is chosen separately below.
  const TrackCheck check = path ? check_track_path(*path) : TrackCheck{};
  if (!check.file) {
    show_notice(clock, path ? check.refusal : notices::choose_local_file);
    return;
  }

  // Only one device may hold the alias: the previous track goes first, so a
  // file that fails to open leaves the player empty.
  media.command(close_command);
  with_app_state([](AppState& state) {
    state.track_name.clear();
    state.track_length_ms = 0;
    state.track_position_ms = 0;
    state.playing = false;
  });

  std::optional<std::uint32_t> length;
  // The order matters: the device must be open before its time format is set, and the format must
  // be milliseconds before the length is read. A failure at any step leaves length empty.
  if (media.command(music_open_command(*path, check.file->device_type)) &&
      media.command(time_format_command)) {
    if (const auto text = media.command(length_command)) length = parse_ms(*text);
  }
  // Zero is refused like a failure because a zero length means that no track is loaded. The close
  // releases the alias if the open had succeeded.
  if (!length || *length == 0) {
    media.command(close_command);
    show_notice(clock, notices::cannot_play_file);
    return;
  }
  with_app_state([&](AppState& state) {
    state.track_name = check.file->name;
    state.track_length_ms = *length;
  });

  // A failed start only shows a notice; the track stays loaded, so music_toggle can try to play it
  // again.
  if (!media.command(play_command)) show_notice(clock, notices::playback_not_started);
  music_poll(media);
}

void music_choose(Platform& platform) {
  music_choose(platform.media(), platform.dialogs(), platform.clock());
}

void music_toggle(Media& media, const Clock& clock) {
  // Polls first, so the choice below rests on the device's present mode and position rather than
  // on values from an earlier tick.
  music_poll(media);
  const PlayerReading player = read_player();
  // Stops at the largest 32-bit value instead of wrapping round to a small number, which would
  // look far from the end.
  const std::uint32_t near_end =
      player.position_ms > std::numeric_limits<std::uint32_t>::max() - end_margin_ms
          ? std::numeric_limits<std::uint32_t>::max()
          : player.position_ms + end_margin_ms;
  // With a length of 60,000 ms, a track paused at 59,899 plays on, since 59,999 is below the
  // length; at 59,900 the sum reaches 60,000 and it starts over.
  const std::string& command = player.playing ? pause_command
                               : player.position_ms != 0 && near_end < player.length_ms
                                   ? play_command
                                   : play_from_start_command;
  if (!media.command(command)) show_notice(clock, notices::playback_unavailable);
  music_poll(media);
}

void music_toggle(Platform& platform) { music_toggle(platform.media(), platform.clock()); }

void music_seek(Media& media, std::int32_t seconds) {
  // From the last poll: the panel shows those values, so the jump is relative
  // to what the user saw.
  const PlayerReading player = read_player();
  // Computed in 64 bits, because seconds times 1,000 can exceed 32 bits. From 5,000 ms a jump of
  // -10 seconds gives -5,000, clamped to 0.
  const std::int64_t target = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(player.position_ms) + static_cast<std::int64_t>(seconds) * 1000, 0,
      player.length_ms);
  media.command("seek lumarindTrack to " + std::to_string(target));
  // Seeking stops the device; a track that was playing goes on.
  if (player.playing) media.command(play_command);
  music_poll(media);
}

void music_seek(Platform& platform, std::int32_t seconds) { music_seek(platform.media(), seconds); }

void music_poll(Media& media) {
  const std::optional<std::string> position = media.command(position_command);
  const std::optional<std::string> mode = media.command(mode_command);
  // A missing or unreadable position becomes 0 and a missing mode counts as not playing, so no
  // earlier reading survives a failed query. The length is left alone.
  const std::uint32_t position_ms = position ? parse_ms(*position).value_or(0) : 0;
  const bool playing = mode && *mode == "playing";
  with_app_state([&](AppState& state) {
    state.track_position_ms = position_ms;
    state.playing = playing;
  });
}

bool music_tick(Browser& browser, Instant now) {
  const auto since =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - browser.music_polled_at);
  // The cast drops fractions and the comparison includes equality, so 200.9 ms still waits and 201
  // ms is enough.
  if (since <= music_poll_interval) return false;
  const bool due = with_app_state([](AppState& state) {
    return state.panel && state.panel->kind == PanelKind::Music && state.track_length_ms != 0;
  });
  if (!due) return false;
  // Recorded only when a poll is due, so ticks with the panel closed do not delay the first poll
  // after it opens.
  browser.music_polled_at = now;
  music_poll(browser.platform.media());
  return true;
}

void music_shutdown(Media& media) {
  const bool loaded = with_app_state([](AppState& state) { return state.track_length_ms != 0; });
  if (loaded) media.command(close_command);
}

}  // namespace lumarind
