#include "music/music.h"

namespace lumarind {

std::optional<std::uint32_t> parse_ms(std::string_view) { return std::nullopt; }
TrackCheck check_track_path(std::string_view) { return {}; }
std::string music_open_command(std::string_view, std::string_view) { return {}; }
void music_choose(Media&, Dialogs&, const Clock&) {}
void music_choose(Platform& platform) {
  music_choose(platform.media(), platform.dialogs(), platform.clock());
}
void music_toggle(Media&, const Clock&) {}
void music_toggle(Platform& platform) { music_toggle(platform.media(), platform.clock()); }
void music_seek(Media&, std::int32_t) {}
void music_seek(Platform& platform, std::int32_t seconds) { music_seek(platform.media(), seconds); }
void music_poll(Media&) {}
bool music_tick(Browser&, Instant) { return false; }
void music_shutdown(Media&) {}

}  // namespace lumarind
