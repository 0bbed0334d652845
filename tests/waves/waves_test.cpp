/*
 * Draws the wave background into small canvases and checks the pixels together with the data kept
 * between frames. A Frame goes through draw, which sizes the canvas, calls draw_waves and hands
 * back the pixels. WaveState carries column profiles, palette and saved rows from one call to the
 * next, so the tests of reuse draw several times with one state and compare with a state that
 * starts empty. Other tests hold curves, colours and whole pixel columns to fixed numbers, or
 * compare threaded and vector drawing with the plain paths.
 */
#include "waves/waves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "raster/canvas.h"
#include "raster/workers.h"
#include "waves/band.h"

namespace lumarind {
namespace {

// The input of one draw. top is the first canvas row of the background, so height - top rows are
// drawn and the rows above are left alone.
struct Frame {
  std::uint32_t width, height;
  float scale;
  std::size_t top;
  float time, hue;
};

// Resizing comes first because the waves blend over what the pixels hold: two draws can be
// compared only if both start from the same canvas. The pixels are returned as a copy, so a later
// draw into the same canvas cannot change an earlier result.
std::vector<std::uint32_t> draw(Canvas& canvas, WaveState& state, const Frame& f) {
  canvas.resize(f.width, f.height, f.scale);
  draw_waves(state, canvas, f.top, f.time, f.hue);
  return canvas.pixels;
}

// With a new canvas and state nothing can be reused from an earlier frame, which makes this the
// reference that reused states are compared with.
std::vector<std::uint32_t> draw_fresh(const Frame& f) {
  Canvas canvas;
  WaveState state;
  return draw(canvas, state, f);
}

// Takes a tolerance because the expected numbers are rounded decimals; tests that compare with
// wave_profile itself use exact equality.
void expect_profile_near(const WaveProfile& got, const WaveProfile& want, float tolerance) {
  EXPECT_NEAR(got.p0, want.p0, tolerance);
  EXPECT_NEAR(got.p1, want.p1, tolerance);
  EXPECT_NEAR(got.p2, want.p2, tolerance);
  EXPECT_NEAR(got.p3, want.p3, tolerance);
  EXPECT_NEAR(got.p4, want.p4, tolerance);
}

TEST(WaveProfile, SegmentEndPointsGiveTheirControlValues) {
  struct Case {
    std::size_t layer;
    float x;
    WaveProfile want;
  };
  const Case cases[] = {
      {0, 0.0f, {0.68f, -0.061f, 0, 0, 1}},     {0, 0.152f, {0.716f, -0.15f, 0.31f, 0, 0}},
      {0, 0.304f, {0.9f, -0.196f, 0, 0.4f, 0}}, {0, 0.5f, {1.052f, 0, 0, 0, 0}},
      {0, 0.75f, {0.675f, -0.013f, 0, 1, 0}},   {0, 1.0f, {0.758f, -0.217f, 1, 0, 0}},
      {1, 0.0f, {0.4f, 0.35f, 1, 0, 0}},        {1, 0.44f, {0.97f, 0.11f, 0, 0, 1}},
      {1, 1.0f, {0.69f, -0.12f, 0, 0, 0}},      {2, 0.0f, {0.7f, -0.09f, 0, -1, 0}},
      {2, 0.5f, {0.93f, 0.27f, 0, 0, 0}},       {2, 1.0f, {0.62f, 0.13f, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " x " << c.x);
    // 2^-18 in the curve parameter moves a value by well under 1e-4.
    expect_profile_near(wave_profile(c.layer, c.x), c.want, 1e-4f);
  }
}

TEST(WaveProfile, InteriorPointsLieOnTheirSegment) {
  // Reference values from the same curves solved in double precision.
  struct Case {
    std::size_t layer;
    float x;
    WaveProfile want;
  };
  const Case cases[] = {
      {0, 0.03f, {0.670590f, -0.055079f, 0.021628f, 0.0f, 0.930231f}},
      {0, 0.2f, {0.752364f, -0.160932f, 0.253492f, 0.072914f, 0.0f}},
      {0, 0.45f, {1.101311f, -0.055519f, 0.0f, 0.042249f, 0.410623f}},
      {0, 0.65f, {0.782957f, -0.040266f, 0.0f, 0.544083f, 0.351711f}},
      {0, 0.9f, {0.623395f, -0.053134f, 0.426793f, 0.152997f, 0.420210f}},
      {1, 0.2f, {0.625037f, 0.096099f, 0.108090f, 0.356465f, 0.143587f}},
      {1, 0.78f, {0.670555f, 0.196476f, 0.0f, 0.0f, 0.464066f}},
      {2, 0.03f, {0.691920f, -0.047735f, 0.0f, -0.795315f, 0.189273f}},
      {2, 0.65f, {0.982335f, 0.054655f, 0.439587f, 0.0f, 0.182939f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " x " << c.x);
    expect_profile_near(wave_profile(c.layer, c.x), c.want, 2e-5f);
  }
}

TEST(WaveColour, PaletteStopsAndStarsOfEveryThemeHue) {
  struct Case {
    float hue;
    Colour stops[6];
    Colour star;
  };
  const Case cases[] = {
      {257, {0xaf96ee, 0x916fe7, 0x6a41d2, 0x6a40d4, 0xac8dfc, 0x8e6ce5}, 0xb9a1f7},
      {192, {0x96dcee, 0x6fcfe7, 0x41b5d2, 0x40b6d4, 0x8de6fc, 0x6ccde5}, 0xa1e6f7},
      {161, {0x96eed2, 0x6fe7c1, 0x41d2a4, 0x40d4a5, 0x8dfcd9, 0x6ce5bf}, 0xa1f7dc},
      {34, {0xeec896, 0xe7b36f, 0xd29341, 0xd49440, 0xfccc8d, 0xe5b06c}, 0xf7d2a1},
      {344, {0xee96ad, 0xe76f8f, 0xd24168, 0xd44067, 0xfc8daa, 0xe56c8c}, 0xf7a1b8},
  };
  // Entry i here belongs to stops[i] above: lightness and chroma stay the same for every theme,
  // and the hue alone turns one row of stops into another.
  const float lightness[6] = {0.76f, 0.67f, 0.54f, 0.54f, 0.77f, 0.66f};
  const float chroma[6] = {0.1728f, 0.2343f, 0.2852f, 0.2898f, 0.2185f, 0.238f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hue " << c.hue);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(wave_colour(c.hue, lightness[i], chroma[i]), c.stops[i]) << "stop " << i;
    }
    EXPECT_EQ(wave_colour(c.hue, 0.8f, 0.168f), c.star);
  }
}

TEST(WavePalette, ColumnsBlendBetweenNeighbouringStops) {
  Canvas canvas;
  WaveState state;
  draw(canvas, state, {10, 4, 1.0f, 0, 5.25f, 257.0f});
  ASSERT_EQ(state.palette.size(), 10u);
  const Colour stop[6] = {0xaf96ee, 0x916fe7, 0x6a41d2, 0x6a40d4, 0xac8dfc, 0x8e6ce5};
  struct Case {
    std::size_t column;  // centre at (column + 0.5) / 10
    WaveTint want;
  };
  // The t values place the stops at 0, 0.15, 0.38, 0.56, 0.82 and 1. Column 4 has its centre at
  // 0.45, so t = (0.45 - 0.38) / 0.18 = 0.389, and 256 * 0.389 rounds to 100, the weight of the
  // right-hand stop.
  const Case cases[] = {
      {0, {mix(stop[1], stop[0], 85), 0.75f + 0.25f / 3.0f}},  // t = 1/3
      {1, {stop[1], 1.0f}},                                    // exactly on stop 1
      {4, {mix(stop[3], stop[2], 100), 0.03f}},                // t = 0.07 / 0.18
      {6, {mix(stop[4], stop[3], 89), 0.03f + 0.97f * (0.09f / 0.26f)}},
      {9, {mix(stop[5], stop[4], 185), 1.0f - 0.6f * (0.13f / 0.18f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column);
    // Colours are mixed with whole-number weights and must match exactly, while alpha is blended
    // in floating point and gets a tolerance.
    EXPECT_EQ(state.palette[c.column].colour, c.want.colour);
    EXPECT_NEAR(state.palette[c.column].alpha, c.want.alpha, 1e-5f);
  }
}

TEST(WaveState, FirstFrameBuildsTheColumnsAndARepeatSavesItsRows) {
  Canvas canvas;
  WaveState state;
  const Frame f{40, 30, 1.5f, 6, 7.0f, 192.0f};
  const auto pixels = draw(canvas, state, f);
  for (const auto& profile : state.profiles) EXPECT_EQ(profile.size(), 40u);
  EXPECT_EQ(state.palette.size(), 40u);
  EXPECT_EQ(state.rows, 24u);
  EXPECT_EQ(state.hue, 192.0f);
  EXPECT_EQ(state.time, 7.0f);
  // A frame seen once is not copied: a moving background never shows it again.
  EXPECT_TRUE(state.frame.empty());
  // The second identical draw is the one that saves the rows, and it must still give the same
  // picture.
  EXPECT_EQ(draw(canvas, state, f), pixels);
  // The saved frame holds background rows only, so the 6 * 40 = 240 pixels above them are skipped.
  const std::vector<std::uint32_t> rows(pixels.begin() + 6 * 40, pixels.end());
  EXPECT_EQ(state.frame, rows);
  for (std::size_t c = 0; c < 40; ++c) {
    // Each column is sampled at its centre: column 0 of 40 at 0.0125, column 39 at 0.9875.
    const float x = (static_cast<float>(c) + 0.5f) / 40.0f;
    for (std::size_t layer = 0; layer < 3; ++layer) {
      EXPECT_EQ(state.profiles[layer][c], wave_profile(layer, x));
    }
  }
}

TEST(WaveState, SingleColumnSamplesTheMiddle) {
  Canvas canvas;
  WaveState state;
  draw(canvas, state, {1, 20, 1.0f, 0, 5.25f, 257.0f});
  for (std::size_t layer = 0; layer < 3; ++layer) {
    ASSERT_EQ(state.profiles[layer].size(), 1u);
    EXPECT_EQ(state.profiles[layer][0], wave_profile(layer, 0.5f));
  }
  ASSERT_EQ(state.palette.size(), 1u);
  // The centre 0.5 lies between the stops at 0.38 and 0.56, so t = 0.12 / 0.18 and the weight is
  // 171 of 256. Both stops have alpha 0.03, so blending leaves it there.
  EXPECT_EQ(state.palette[0].colour, mix(0x6a40d4, 0x6a41d2, weight_of(0.12f / 0.18f)));
  EXPECT_NEAR(state.palette[0].alpha, 0.03f, 1e-6f);
}

TEST(WaveDraw, RepeatedFrameIsTheSavedCopy) {
  const Frame f{120, 60, 1.25f, 12, 5.25f, 161.0f};
  Canvas canvas;
  WaveState state;
  const auto first = draw(canvas, state, f);
  const auto second = draw(canvas, state, f);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first, draw_fresh(f));
  ASSERT_EQ(state.frame.size(), 120u * 48);

  // The copy is taken, not a redraw: a change to the saved rows shows up.
  state.frame[5] ^= 0x010203;
  const auto third = draw(canvas, state, f);
  // Index 5 in the saved rows is column 5 of canvas row 12, since the copy starts at the first
  // background row.
  EXPECT_EQ(third[12 * 120 + 5], first[12 * 120 + 5] ^ 0x010203);

  // The next moving frame drops the copy.
  draw(canvas, state, {120, 60, 1.25f, 12, 5.3f, 161.0f});
  EXPECT_TRUE(state.frame.empty());
}

TEST(WaveDraw, AnyChangedInputRedrawsAsAFreshStateWould) {
  const Frame base{96, 64, 1.0f, 10, 5.25f, 257.0f};
  struct Case {
    const char* what;
    Frame next;
  };
  // The case that moves top and height together keeps 54 background rows in both frames, 64 - 10
  // and 74 - 20, so the row count alone cannot show that something changed.
  const Case cases[] = {
      {"time", {96, 64, 1.0f, 10, 5.25f + 0.0274f, 257.0f}},
      {"hue", {96, 64, 1.0f, 10, 5.25f, 344.0f}},
      {"height", {96, 80, 1.0f, 10, 5.25f, 257.0f}},
      {"top", {96, 64, 1.0f, 20, 5.25f, 257.0f}},
      {"top and height together", {96, 74, 1.0f, 20, 5.25f, 257.0f}},
      {"scale", {96, 64, 2.0f, 10, 5.25f, 257.0f}},
      {"width", {97, 64, 1.0f, 10, 5.25f, 257.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas canvas;
    WaveState state;
    draw(canvas, state, base);
    draw(canvas, state, base);  // a repeat keeps a copy
    // Without a saved frame the fill below would change nothing and the test could not catch a
    // stale copy.
    ASSERT_FALSE(state.frame.empty());
    std::fill(state.frame.begin(), state.frame.end(), 0x123456u);  // a stale copy is visible
    EXPECT_EQ(draw(canvas, state, c.next), draw_fresh(c.next));
    // Drawn twice, as a still frame is, the second time from its own copy.
    EXPECT_EQ(draw(canvas, state, c.next), draw_fresh(c.next));
    EXPECT_EQ(draw(canvas, state, c.next), draw_fresh(c.next));
  }
}

TEST(WaveState, HueChangeRebuildsOnlyThePalette) {
  Canvas canvas;
  WaveState state;
  draw(canvas, state, {50, 30, 1.0f, 0, 5.25f, 257.0f});
  state.profiles[1][7].p0 = 42.0f;  // marks the profiles as not rebuilt
  draw(canvas, state, {50, 30, 1.0f, 0, 5.25f, 34.0f});
  // The marker survives only if a new hue leaves the profiles alone: they depend on layer and x,
  // not on hue.
  EXPECT_EQ(state.profiles[1][7].p0, 42.0f);
  EXPECT_EQ(state.hue, 34.0f);

  WaveState fresh;
  draw(canvas, fresh, {50, 30, 1.0f, 0, 5.25f, 34.0f});
  EXPECT_EQ(state.palette, fresh.palette);

  // A new width moves the column centres, so profiles and palette are both rebuilt and the marker
  // is gone: column 7 is now sampled at 7.5 / 51.
  draw(canvas, state, {51, 30, 1.0f, 0, 5.25f, 34.0f});
  for (const auto& profile : state.profiles) EXPECT_EQ(profile.size(), 51u);
  EXPECT_EQ(state.profiles[1][7], wave_profile(1, 7.5f / 51.0f));
  EXPECT_EQ(state.palette.size(), 51u);
}

TEST(WaveDraw, NoBackgroundRowsDrawsNothingAndKeepsTheState) {
  // Tops at and past the height of 30 leave no rows. For 31 and 1000 an unsigned height - top
  // would wrap to a huge count, so these cases have to be caught before such a difference is used.
  for (std::size_t top : {30u, 31u, 1000u}) {
    SCOPED_TRACE(testing::Message() << "top " << top);
    Canvas canvas;
    WaveState state;
    draw(canvas, state, {40, 30, 1.0f, 5, 5.25f, 257.0f});
    draw(canvas, state, {40, 30, 1.0f, 5, 5.25f, 257.0f});
    const WaveState before = state;
    ASSERT_FALSE(before.frame.empty());
    canvas.resize(40, 30, 1.0f);
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0x0a0b0cu);
    // Time and hue differ from the stored ones, so an update made before the empty background is
    // noticed would show in the state.
    draw_waves(state, canvas, top, 9.0f, 34.0f);
    EXPECT_EQ(canvas.pixels, std::vector<std::uint32_t>(40 * 30, 0x0a0b0cu));
    EXPECT_EQ(state.frame, before.frame);
    EXPECT_EQ(state.rows, before.rows);
    EXPECT_EQ(state.time, before.time);
    EXPECT_EQ(state.hue, before.hue);
    EXPECT_EQ(state.palette, before.palette);
  }
}

TEST(WaveDraw, RowsAboveTheBackgroundAreLeftAlone) {
  struct Case {
    std::uint32_t height;
    std::size_t top;
    float scale;
  };
  // The last case is a background of two rows at scale 4, where a line is
  // thicker than the background is high.
  const Case cases[] = {{200, 93, 1.0f}, {120, 30, 2.25f}, {400, 372, 4.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "top " << c.top << " scale " << c.scale);
    Canvas canvas;
    WaveState state;
    for (int pass = 0; pass < 2; ++pass) {  // drawn, then copied
      canvas.resize(300, c.height, c.scale);
      // The marker colour goes in after the resize and before the draw, so a write to a row above
      // the background shows up in the loop below.
      std::fill(canvas.pixels.begin(), canvas.pixels.begin() + 300 * c.top, 0x070708u);
      draw_waves(state, canvas, c.top, 5.25f, 257.0f);
      for (std::size_t i = 0; i < 300 * c.top; ++i) {
        ASSERT_EQ(canvas.pixels[i], 0x070708u) << "pixel " << i << " pass " << pass;
      }
    }
    // Guards against passing by drawing nothing at all: at least one background pixel must be
    // nonzero.
    std::uint64_t lit = 0;
    for (std::size_t i = 300 * c.top; i < canvas.pixels.size(); ++i) lit += canvas.pixels[i] != 0;
    EXPECT_GT(lit, 0u);
  }
}

TEST(WaveDraw, ColumnsMatchTheReferenceRendering) {
  // Columns of a 117 x 42 background (scale 1, time 5.25, hue 257) from an
  // independent double-precision rendering: stars, glow and all three layers.
  const std::uint32_t column5[42] = {
      0x010102, 0x010102, 0x010102, 0x010102, 0x020203, 0x020203, 0x020203, 0x030204, 0x030204,
      0x0a090e, 0x100d15, 0x040306, 0x040306, 0x050406, 0x050407, 0x0a080d, 0x1f1a2d, 0x1f192d,
      0x211b2e, 0x211b2e, 0x211a2e, 0x211b2f, 0x221d31, 0x241b31, 0x453560, 0x987cd7, 0x745fa6,
      0x8f77c8, 0x8971ca, 0x393156, 0x0a080e, 0x09080d, 0x08070c, 0x08070c, 0x08060b, 0x07060a,
      0x060509, 0x0d0b12, 0x0c0a10, 0x050407, 0x050406, 0x040306};
  const std::uint32_t column100[42] = {
      0x010102, 0x010102, 0x010102, 0x020203, 0x020203, 0x020203, 0x030204, 0x030204, 0x030204,
      0x030305, 0x040306, 0x040306, 0x050407, 0x050408, 0x060509, 0x06050a, 0x07060b, 0x08060c,
      0x08070d, 0x08070d, 0x09070e, 0x0a080e, 0x0a080f, 0x230828, 0xa383f4, 0x5c498a, 0x433563,
      0x5c4c91, 0x5c498a, 0x594986, 0x534381, 0x50437d, 0x3a2c5a, 0x2a223f, 0x28203d, 0x130e1c,
      0x050408, 0x050407, 0x050407, 0x040306, 0x030305, 0x030305};
  // Row r of column c sits at r * width + c. The comparison is exact, so even a change in rounding
  // can fail here.
  const auto pixels = draw_fresh({117, 42, 1.0f, 0, 5.25f, 257.0f});
  for (std::size_t r = 0; r < 42; ++r) {
    EXPECT_EQ(pixels[r * 117 + 5], column5[r]) << "row " << r;
    EXPECT_EQ(pixels[r * 117 + 100], column100[r]) << "row " << r;
  }

  // Rows 90..119 of column 40 of a 64 x 120 canvas, background from row 30,
  // scale 2.25, hue 344.
  const std::uint32_t column40[30] = {0x040202, 0x040202, 0x040202, 0x040202, 0x040202, 0x040202,
                                      0x421720, 0x943655, 0xb23f5c, 0xbe4a61, 0xc2486c, 0xb44161,
                                      0xa03c56, 0x863349, 0x662839, 0x2b1016, 0x301018, 0x431922,
                                      0x4e1c27, 0x481c21, 0x431822, 0x3d151e, 0x37161c, 0x331418,
                                      0x301419, 0x2d1115, 0x281114, 0x290f14, 0x491823, 0x83374a};
  const auto scaled = draw_fresh({64, 120, 2.25f, 30, 5.25f, 344.0f});
  for (std::size_t r = 90; r < 120; ++r) {
    EXPECT_EQ(scaled[r * 64 + 40], column40[r - 90]) << "row " << r;
  }
}

// The chrome may already have drawn into the first background row (its
// bottom rule reaches one row down at scale 1): the background blends over
// those pixels rather than replacing them, and leaves the other rows as a
// cleared canvas gets them.
TEST(WaveDraw, BlendsOverWhatItsRowsAlreadyHold) {
  const Frame f{301, 200, 1.0f, 93, 5.25f, 257.0f};
  const auto clean = draw_fresh(f);
  Canvas canvas;
  WaveState state;
  canvas.resize(f.width, f.height, f.scale);
  constexpr Colour rule = 0x141415;
  // Only the first background row is filled; the rows below keep what the resize left, as in the
  // clean frame.
  std::fill_n(canvas.pixels.begin() + f.top * f.width, f.width, rule);
  draw_waves(state, canvas, f.top, f.time, f.hue);
  const auto channel = [](Colour c, int shift) { return (c >> shift) & 0xFFu; };
  for (std::size_t x = 0; x < f.width; ++x) {
    const Colour over = canvas.pixels[f.top * f.width + x];
    const Colour black = clean[f.top * f.width + x];
    // Blending is monotonic in the pixel below, so over a brighter pixel every
    // channel is at least as bright, and no blend of the background's weights
    // brings 0x14 all the way down to black.
    for (int shift : {0, 8, 16}) ASSERT_GE(channel(over, shift), channel(black, shift)) << x;
    ASSERT_NE(over, black) << "column " << x;
  }
  EXPECT_TRUE(std::equal(canvas.pixels.begin() + (f.top + 1) * f.width, canvas.pixels.end(),
                         clean.begin() + (f.top + 1) * f.width));
}

// Helpers draw runs of columns side by side; the frame is the one a single
// thread draws, whatever the width and wherever the runs end.
TEST(WaveDraw, HelpersDrawTheSameFrame) {
  const Frame frames[] = {{1170, 300, 1.0f, 93, 5.25f, 257.0f},
                          {301, 200, 2.25f, 30, 7.5f, 34.0f},
                          {65, 40, 1.0f, 0, 5.3f, 192.0f},
                          {3, 20, 1.0f, 2, 5.25f, 344.0f}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << f.width << " x " << f.height);
    Canvas alone, shared;
    // Workers(0) gives the single-threaded picture that the canvas with three helpers must
    // reproduce. Each canvas also gets its own state, so neither draw can reuse the other's
    // columns or saved rows.
    alone.workers = std::make_unique<Workers>(0);
    shared.workers = std::make_unique<Workers>(3);
    WaveState a, b;
    EXPECT_EQ(draw(shared, b, f), draw(alone, a, f));
  }
}

// Processors with AVX2 draw eight columns at a time; the frame is the one the
// four-column path draws, for widths that end a block anywhere.
TEST(WaveDraw, WideVectorsDrawTheSameFrame) {
  // GTEST_SKIP leaves the test, so a processor without AVX2 does not compare the narrow path with
  // itself.
  if (!waves_detail::wide_vectors_supported()) GTEST_SKIP() << "no AVX2 on this processor";
  // The widths leave 2, 5, 5 and 1 columns after the last full block of eight.
  const Frame frames[] = {{1170, 300, 1.0f, 93, 5.25f, 257.0f},
                          {301, 200, 2.25f, 30, 7.5f, 34.0f},
                          {77, 90, 4.0f, 3, 61.7f, 161.0f},
                          {9, 20, 1.0f, 2, 5.25f, 344.0f}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << f.width << " x " << f.height);
    const auto wide = draw_fresh(f);
    // The switch outlives this test. It is put back before the comparison, and no assertion in
    // between can return early, so later tests draw with wide vectors again.
    waves_detail::wide_vectors_allowed = false;
    const auto narrow = draw_fresh(f);
    waves_detail::wide_vectors_allowed = true;
    EXPECT_EQ(wide, narrow);
  }
}

TEST(WaveTime, TickStepsAreCappedForAStalledLoop) {
  struct Case {
    float dt, step;
  };
  // The step is dt held between 0 and 0.09, then divided by 3.28: a stall of 2.5 gives 0.09 /
  // 3.28, about 0.0274, and a negative dt gives 0, so time does not run backwards.
  const Case cases[] = {
      {0.035f, 0.035f / 3.28f},
      {0.09f, 0.09f / 3.28f},
      {2.5f, 0.09f / 3.28f},
      {0.0f, 0.0f},
      {-1.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(wave_time_step(c.dt), c.step) << c.dt;
  // The cap as a plain number, the same step that the time case of the redraw test adds to 5.25.
  EXPECT_NEAR(wave_time_step(10.0f), 0.0274f, 5e-5f);
  EXPECT_EQ(wave_time_start, 5.25f);
  EXPECT_EQ(wave_reload_step, 0.45f);
}

}  // namespace
}  // namespace lumarind
