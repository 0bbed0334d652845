/*
 * Checks the PNG encoder and decoder against each other, mostly by encoding 0xRRGGBB or 0xAARRGGBB
 * words in memory, decoding the bytes and comparing pixels. Failure is expected as an empty result
 * or false, so successful results are asserted before being dereferenced. The file test sends the
 * same pixels through disk and back into the decoder.
 */
#include "png/png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/temp_folder.h"

namespace lumarind {
namespace {

// Eight pixels, laid out as 4x2. The top byte stays zero because the default decode must return it
// as zero for the vectors to compare equal.
const std::vector<std::uint32_t> sample = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                           0xFFFFFF, 0x123456, 0xABCDEF, 0x7F8081};

TEST(Png, RoundTripsPixelsExactly) {
  const auto data = encode_png(sample, 4, 2);
  ASSERT_TRUE(data);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(data->size(), sizeof signature);
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), data->begin()));

  const auto image = decode_png(*data);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 4u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->pixels, sample);
}

TEST(Png, KeepsStraightAlphaWhenAskedAndDropsItOtherwise) {
  // Low-alpha colours such as 0x0F123456 would lose bits if premultiplied, so exact equality
  // proves straight alpha.
  const std::vector<std::uint32_t> translucent = {0x00000000, 0xFFFF0000, 0x8000FF00, 0x0F123456};
  const auto data = encode_png(translucent, 2, 2, PngPixels::Argb);
  ASSERT_TRUE(data);
  const auto with_alpha = decode_png(*data, PngPixels::Argb);
  ASSERT_TRUE(with_alpha);
  EXPECT_EQ(with_alpha->pixels, translucent);

  // An opaque file read with alpha is fully opaque; the opaque encoder ignores
  // the top byte.
  const auto opaque = decode_png(*encode_png(translucent, 2, 2), PngPixels::Argb);
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->pixels,
            (std::vector<std::uint32_t>{0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF123456}));
}

TEST(Png, RejectsMismatchedSizesAndDamagedData) {
  EXPECT_FALSE(encode_png(sample, 3, 2));
  // Zero pixels do match 0x0, so this covers empty dimensions, not a count mismatch.
  EXPECT_FALSE(encode_png({}, 0, 0));
  EXPECT_FALSE(decode_png({}));
  auto data = *encode_png(sample, 4, 2);
  // Half the file still holds the signature, so the decoder must notice the missing remainder.
  data.resize(data.size() / 2);
  EXPECT_FALSE(decode_png(data));
  const std::vector<std::uint8_t> junk(64, 0x42);
  EXPECT_FALSE(decode_png(junk));
}

TEST(Png, WritesAFileAndReportsFailure) {
  const testing::TempFolder folder;
  const auto path = folder.path() / "sample.png";
  ASSERT_TRUE(write_png(path.string(), sample, 4, 2));
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses stop this from parsing as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  const auto image = decode_png(bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, sample);

  EXPECT_FALSE(write_png("/nonexistent-folder/x.png", sample, 4, 2));
  const auto bad = folder.path() / "mismatched.png";
  // 5x2 needs ten pixels but sample has eight; the failed call must leave no file behind.
  EXPECT_FALSE(write_png(bad.string(), sample, 5, 2));
  EXPECT_FALSE(std::filesystem::exists(bad));
}

}  // namespace
}  // namespace lumarind
