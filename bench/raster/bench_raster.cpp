// Drawing costs of the renderer, each beside a memcpy of the bytes it writes:
// the floor no drawing of that many pixels can beat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "raster/canvas.h"
#include "raster/workers.h"
#include "ring/ring.h"
#include "waves/band.h"
#include "waves/waves.h"

namespace lumarind {
namespace {

constexpr std::string_view label = "Lumarind Browser - quick switch 01234567";  // 40 characters
const TextStyle label_style{13, 0xf8f8fb, 0, 0, FontFace::Regular};

void memcpy_floor(benchmark::State& state, std::size_t bytes) {
  std::vector<unsigned char> src(bytes, 0x5A), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// --- resize -------------------------------------------------------------------

void BM_Resize(benchmark::State& state) {
  Canvas canvas;
  canvas.resize(1170, 800, 1);
  for (auto _ : state) {
    canvas.resize(1170, 800, 1);
    benchmark::DoNotOptimize(canvas.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 1170 * 800 * 4));
}
BENCHMARK(BM_Resize);
BENCHMARK_CAPTURE(memcpy_floor, resize_1170x800, std::size_t{1170} * 800 * 4);

// --- shapes -------------------------------------------------------------------

// A panel card: 600 x 400 with radius 18, a border and a 10-unit shadow, whose
// box with the shadow margin is 641 x 441 pixels.
void BM_RoundedRectCard(benchmark::State& state) {
  Canvas canvas;
  canvas.resize(1170, 800, 1);
  for (auto _ : state) {
    canvas.rounded_rect({285, 200, 600, 400}, 18, 0x17171b, 0x2a2a31, 1, 10, 0x000000);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RoundedRectCard)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(memcpy_floor, card_641x441, std::size_t{641} * 441 * 4)
    ->Unit(benchmark::kMicrosecond);

// --- text ---------------------------------------------------------------------

// Pixels covered by the cached bitmaps of the label's glyphs (and the weight
// column), the area its drawing reads and blends.
std::size_t label_pixels(Canvas& canvas) {
  canvas.draw_text(label, 10, 20, label_style);
  std::size_t pixels = 0;
  const auto size_tenths = static_cast<std::int32_t>(std::lround(label_style.size * 10));
  for (unsigned char c : label) {
    const auto found = canvas.glyph_cache.find(GlyphKey{c, size_tenths, 0});
    if (found != canvas.glyph_cache.end()) pixels += found->second.width * found->second.height;
  }
  return pixels;
}

void BM_DrawLabel(benchmark::State& state) {
  Canvas canvas;
  canvas.resize(1170, 800, 1);
  label_pixels(canvas);  // fills the glyph cache
  for (auto _ : state) {
    canvas.draw_text(label, 10, 20, label_style);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * label.size()));
}
BENCHMARK(BM_DrawLabel);

void BM_MemcpyLabelFloor(benchmark::State& state) {
  Canvas canvas;
  canvas.resize(1170, 800, 1);
  memcpy_floor(state, label_pixels(canvas) * 4);
}
BENCHMARK(BM_MemcpyLabelFloor);

// --- icon ---------------------------------------------------------------------

void BM_DrawCachedIcon(benchmark::State& state) {
  Canvas canvas;
  canvas.resize(1170, 800, 1);
  canvas.draw_icon("reload", 100, 50, 18, 0xf8f8fb);
  for (auto _ : state) {
    canvas.draw_icon("reload", 100, 50, 18, 0xf8f8fb);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawCachedIcon);
BENCHMARK_CAPTURE(memcpy_floor, icon_18x18, std::size_t{18} * 18 * 4);

// Every icon and logo rendered at the 20 px of a shortcut tile: what a first
// frame pays before its icons are cached.
void BM_RenderEveryIconMask(benchmark::State& state) {
  const IconSources sources = build_icon_sources();
  for (auto _ : state) {
    for (const auto& [name, document] : sources) {
      benchmark::DoNotOptimize(render_icon_mask(document, 20));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sources.size()));
}
BENCHMARK(BM_RenderEveryIconMask)->Unit(benchmark::kMillisecond);

// --- ring ---------------------------------------------------------------------

void BM_DrawCachedRing(benchmark::State& state) {
  Canvas canvas;
  canvas.resize(1170, 800, 1);
  draw_ring(canvas, 27.25f, 21.5f, 25, 257, false);
  for (auto _ : state) {
    draw_ring(canvas, 27.25f, 21.5f, 25, 257, false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawCachedRing);
BENCHMARK_CAPTURE(memcpy_floor, ring_25x25, std::size_t{25} * 25 * 4);

// --- background ---------------------------------------------------------------

// The home page's background below the 93-unit chrome: 1170 x 707 pixels at
// scale 1 and 2340 x 1414 at scale 2.
// helpers: threads for the pixel work beside the caller (-1: the default pool);
// wide: the eight-column path where the processor has it, else four columns.
void waves(benchmark::State& state, float scale, bool advancing, int helpers, bool wide = true) {
  waves_detail::wide_vectors_allowed = wide;
  state.counters["wide"] = wide && waves_detail::wide_vectors_supported() ? 1 : 0;
  Canvas canvas;
  if (helpers >= 0) canvas.workers = std::make_unique<Workers>(static_cast<std::size_t>(helpers));
  state.counters["helpers"] = static_cast<double>(canvas.pixel_workers().helpers());
  const auto w = static_cast<std::uint32_t>(std::lround(1170 * scale));
  const auto h = static_cast<std::uint32_t>(std::lround(800 * scale));
  const auto top = static_cast<std::size_t>(std::ceil(93 * scale));
  canvas.resize(w, h, scale);
  WaveState waves_state;
  float time = wave_time_start;
  draw_waves(waves_state, canvas, top, time, 257);
  for (auto _ : state) {
    if (advancing) time += wave_time_step(0.035f);
    draw_waves(waves_state, canvas, top, time, 257);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w * (h - top) * 4));
  waves_detail::wide_vectors_allowed = true;
}
BENCHMARK_CAPTURE(waves, advancing_1170x707_alone, 1.0f, true, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(waves, advancing_2340x1414_alone, 2.0f, true, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(waves, advancing_1170x707_alone_sse2, 1.0f, true, 0, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(waves, advancing_2340x1414_alone_sse2, 2.0f, true, 0, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(waves, advancing_1170x707_pool, 1.0f, true, -1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(waves, advancing_2340x1414_pool, 2.0f, true, -1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(waves, still_1170x707, 1.0f, false, -1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(waves, still_2340x1414, 2.0f, false, -1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(memcpy_floor, waves_1170x707, std::size_t{1170} * 707 * 4)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(memcpy_floor, waves_2340x1414, std::size_t{2340} * 1414 * 4)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumarind

BENCHMARK_MAIN();
