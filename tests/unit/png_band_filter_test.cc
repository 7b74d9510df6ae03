// The way a band is filtered: Sub on every row for a picture decoded from
// 4:2:2 (each pair's pixels differ by a luma step alone), no filter for
// saturated colours with noise, the adaptive
// choice for a flat synthetic one (columns of colour, where Up leaves
// nothing).
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/pixels/row_codec.h"
#include "pictures/png_band_filter.h"
#include "support/test_pictures.h"

using namespace rawyuv;

namespace {

RgbPicture decoded_from_422(RgbPicture picture) {
  std::vector<uint8_t> raw(size_t{2} * picture.width);
  for (int32_t y = 0; y < picture.height; ++y) {
    uint8_t *row = &picture.rgb[size_t{3} * picture.width * y];
    pack_row(raw.data(), row, picture.width, 3, ByteOrder::UYVY);
    unpack_row(row, raw.data(), picture.width, 3, ByteOrder::UYVY);
  }
  return picture;
}

RgbPicture colour_columns(int32_t width, int32_t height) {
  RgbPicture picture{width, height, std::vector<uint8_t>(size_t{3} * width * height)};
  for (size_t i = 0; i < picture.rgb.size(); ++i)
    picture.rgb[i] = static_cast<uint8_t>((i % (size_t{3} * width)) * 37 / 11);
  return picture;
}

// Bars of saturated colour with sensor-like noise, cut off at 0 and 255
// (as in FFmpeg's test pattern with noise): most bytes are 0 or 255 or
// near them, which unfiltered rows keep and every filter blurs.
RgbPicture noisy_bars(int32_t width, int32_t height) {
  RgbPicture picture{width, height, std::vector<uint8_t>(size_t{3} * width * height)};
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-8, 8);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int bar = 1 + (x * 7 / width) % 7;  // red, green, ... white
        const int level = (bar >> c) & 1 ? 255 : 0;
        picture.rgb[size_t{3} * width * y + 3 * x + c] =
            static_cast<uint8_t>(std::clamp(level + noise(random), 0, 255));
      }
  return picture;
}

std::vector<int> filter_types(const std::vector<uint8_t> &band, int32_t width, int32_t rows) {
  std::vector<int> types;
  for (int32_t r = 0; r < rows; ++r)
    types.push_back(band[r * (size_t{3} * width + 1)]);
  return types;
}

TEST(PngBandFilter, SubForPicturesFrom422NoneForNoisyOnesAdaptiveForFlatOnes) {
  const RgbPicture from_422 = decoded_from_422(rawyuv_test::test_picture(640, 48));
  const RgbPicture columns = colour_columns(640, 48);
  EXPECT_EQ(choose_band_filtering(from_422, 0, 48), BandFiltering::SUB);
  EXPECT_EQ(choose_band_filtering(from_422, 40, 8), BandFiltering::SUB);
  EXPECT_EQ(choose_band_filtering(columns, 0, 48), BandFiltering::ADAPTIVE);
  EXPECT_EQ(choose_band_filtering(columns, 47, 1), BandFiltering::ADAPTIVE);
  const RgbPicture noisy = decoded_from_422(noisy_bars(640, 48));
  EXPECT_EQ(choose_band_filtering(noisy, 0, 48), BandFiltering::NONE);

  // Each way writes its filter types: Sub everywhere, Up below the first
  // row of the columns, None everywhere.
  std::vector<uint8_t> band(48 * (3 * 640 + 1));
  filter_band(from_422, 0, 48, BandFiltering::SUB, band.data());
  EXPECT_EQ(filter_types(band, 640, 48), std::vector<int>(48, 1));
  filter_band(columns, 1, 47, BandFiltering::ADAPTIVE, band.data());
  EXPECT_EQ(filter_types(band, 640, 47), std::vector<int>(47, 2));
  filter_band(columns, 0, 48, BandFiltering::NONE, band.data());
  EXPECT_EQ(filter_types(band, 640, 48), std::vector<int>(48, 0));
}

}  // namespace
