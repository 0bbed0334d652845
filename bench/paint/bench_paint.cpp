// Whole frames of the chrome as the window paints them: the home page with
// the background moving, a web page's strip, and a long quick-switch list,
// each at scale 1 (1170 x 800) and scale 2 (2340 x 1600), and the first home
// frame with every cache cold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raster/workers.h"
#include "state/app_state.h"
#include "ui/frame.h"
#include "waves/waves.h"

namespace lumarind {
namespace {

constexpr Duration tick = std::chrono::milliseconds(35);
constexpr LocalTime morning{2025, 3, 4, 2, 9, 5, 0};

std::uint32_t pixels_of(std::int64_t scale, std::uint32_t units) {
  return static_cast<std::uint32_t>(scale) * units;
}

TabInfo web_tab(std::size_t i) {
  TabInfo tab;
  tab.title = "Page number " + std::to_string(i);
  tab.address = "https://page" + std::to_string(i) + ".example.com/";
  tab.can_go_back = true;
  return tab;
}

using Clock = std::chrono::steady_clock;

// The floor no frame can beat: one memcpy of its bytes, the median of a few
// runs, in seconds.
double memcpy_seconds(std::size_t bytes) {
  std::vector<unsigned char> src(bytes, 0x5A), dst(bytes);
  std::vector<double> runs;
  for (int i = 0; i < 31; ++i) {
    const auto start = Clock::now();
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::nth_element(runs.begin(), runs.begin() + 15, runs.end());
  return runs[15];
}

// Paints one frame per iteration, each one animation tick after the last, and
// reports the frame's cost as a multiple of a memcpy of its pixels.
void run_frames(benchmark::State& bench, AppState& state, bool move_background) {
  const auto s = bench.range(0);
  const std::uint32_t width = pixels_of(s, 1170);
  const std::uint32_t height = pixels_of(s, 800);
  Instant now = Instant{} + std::chrono::seconds(100);
  state.frame_tick = now;
  state.panel_opened_at = now - std::chrono::seconds(5);
  paint_frame(state, width, height, static_cast<float>(s), now, morning);  // warm the caches
  const auto start = Clock::now();
  for (auto _ : bench) {
    now += tick;
    if (move_background)
      state.wave_time += wave_time_step(std::chrono::duration<float>(tick).count());
    paint_frame(state, width, height, static_cast<float>(s), now, morning);
    benchmark::DoNotOptimize(state.canvas.pixels.data());
    benchmark::ClobberMemory();
  }
  const double frame =
      std::chrono::duration<double>(Clock::now() - start).count() /
      static_cast<double>(std::max<benchmark::IterationCount>(1, bench.iterations()));
  const double floor = memcpy_seconds(state.canvas.pixels.size() * sizeof(std::uint32_t));
  bench.counters["memcpy_us"] = floor * 1e6;
  bench.counters["x_memcpy"] = frame / floor;
  bench.SetItemsProcessed(bench.iterations());
}

// Second argument: helper threads for the pixel work (-1: the default pool).
void BM_HomeMovingBackground(benchmark::State& bench) {
  auto state = std::make_unique<AppState>();
  if (bench.range(1) >= 0) {
    state->canvas.workers = std::make_unique<Workers>(static_cast<std::size_t>(bench.range(1)));
  }
  bench.counters["helpers"] = static_cast<double>(state->canvas.pixel_workers().helpers());
  run_frames(bench, *state, true);
}

// The window's first frame: a new state each time, so every icon mask, glyph
// and ring sprite is made cold, as at start-up.
void BM_HomeFirstFrame(benchmark::State& bench) {
  const auto s = bench.range(0);
  const Instant now = Instant{} + std::chrono::seconds(100);
  for (auto _ : bench) {
    bench.PauseTiming();
    auto state = std::make_unique<AppState>();
    state->frame_tick = now;
    bench.ResumeTiming();
    paint_frame(*state, pixels_of(s, 1170), pixels_of(s, 800), static_cast<float>(s), now, morning);
    benchmark::DoNotOptimize(state->canvas.pixels.data());
    bench.PauseTiming();
    state.reset();
    bench.ResumeTiming();
  }
}

void BM_WebCoveredEightTabs(benchmark::State& bench) {
  auto state = std::make_unique<AppState>();
  state->tabs.clear();
  for (std::size_t i = 0; i < 8; ++i) state->tabs.push_back(web_tab(i));
  state->active_tab = 5;
  state->field_texts[address_field] = state->tabs[5].address;
  state->hover = Command::with_index(CommandKind::CloseTab, 2);
  run_frames(bench, *state, false);
}

// 8 tabs, the Watch Party entry, the 4 default shortcuts and 27 bookmarks.
void BM_QuickSwitchFortyEntries(benchmark::State& bench) {
  auto state = std::make_unique<AppState>();
  state->tabs.clear();
  for (std::size_t i = 0; i < 8; ++i) state->tabs.push_back(web_tab(i));
  for (std::size_t i = 0; i < 27; ++i) {
    state->bookmarks.push_back(
        {"Saved page " + std::to_string(i), "https://saved" + std::to_string(i) + ".example.org/"});
  }
  state->panel = Panel{PanelKind::QuickSwitch, {}};
  state->list_page = 3;
  run_frames(bench, *state, false);
}

BENCHMARK(BM_HomeMovingBackground)
    ->ArgsProduct({{1, 2}, {0, 1, -1}})
    ->ArgNames({"scale", "helpers"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeFirstFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebCoveredEightTabs)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSwitchFortyEntries)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumarind

BENCHMARK_MAIN();
