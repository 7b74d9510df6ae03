// The float row kernels of the high-precision load and export: every
// sample triple comes back byte for byte, the kernels give the reference
// kernels' floats and bytes, the matrix is the 8-bit one without its
// clipping and rounding, odd rows end in half a pair, and changed pixels
// are rounded once.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/format/layout.h"
#include "core/pixels/float_convert.h"
#include "core/pixels/float_row.h"
#include "core/pixels/float_row_reference.h"
#include "core/pixels/pixel_convert.h"
#include "core/pixels/pixel_rows.h"
#include "core/pixels/row_codec.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr ByteOrder kOrders[] = {ByteOrder::UYVY, ByteOrder::YUYV};

// One stored row of 256 pairs with one Cb and Cr: pair k holds the luma k
// on its left and 255 - k on its right, so every luma sits on both sides.
Bytes row_of_every_luma(uint8_t cb, uint8_t cr, ByteOrder order) {
  const PairOffsets o = pair_offsets(order);
  Bytes row(256 * 4);
  for (int k = 0; k < 256; ++k) {
    uint8_t *pair = &row[size_t(4 * k)];
    pair[o.y] = uint8_t(k);
    pair[o.y + 2] = uint8_t(255 - k);
    pair[o.u] = cb;
    pair[o.v] = cr;
  }
  return row;
}

// Every (Y, Cb, Cr) on both sides of a pair: the load's kernel gives the
// reference kernel's floats, bit for bit, and the export's the file's bytes.
TEST(FloatRow, EverySampleTripleComesBackByteForByte) {
  std::vector<float> rgb(512 * 3), reference(512 * 3);
  Bytes back(256 * 4);
  for (const ByteOrder order : kOrders) {
    int64_t differing_rows = 0, other_floats = 0;
    for (int cb = 0; cb < 256; ++cb)
      for (int cr = 0; cr < 256; ++cr) {
        const Bytes row = row_of_every_luma(uint8_t(cb), uint8_t(cr), order);
        unpack_row_float(rgb.data(), row.data(), 512, order);
        unpack_row_float_reference(reference.data(), row.data(), 512, order);
        if (std::memcmp(rgb.data(), reference.data(), rgb.size() * sizeof(float)) != 0 &&
            ++other_floats <= 3)
          ADD_FAILURE() << "Cb byte " << cb << ", Cr byte " << cr << ", type "
                        << raw_type_of(order) << ": not the reference kernel's floats";
        pack_row_float(back.data(), rgb.data(), 512, order);
        if (back != row && ++differing_rows <= 3)
          ADD_FAILURE() << "Cb byte " << cb << ", Cr byte " << cr << ", type "
                        << raw_type_of(order) << " did not come back";
      }
    EXPECT_EQ(differing_rows, 0);
    EXPECT_EQ(other_floats, 0);
  }
}

// Rows of every short count, odd ones included, and an offset start: the
// same floats and bytes as the reference kernels, nothing written past the
// row.
TEST(FloatRow, KernelsGiveTheReferenceKernelsResultsForEveryCount) {
  uint32_t seed = 1;
  for (const ByteOrder order : kOrders)
    for (int32_t count = 0; count <= 40; ++count) {
      SCOPED_TRACE(std::to_string(count) + " pixels, type " +
                   std::to_string(raw_type_of(order)));
      Bytes raw(size_t(2 * count) + 1);
      for (uint8_t &b : raw)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
      std::vector<float> got(size_t(3 * count) + 4, -9.0f), want(got);
      unpack_row_float(got.data() + 1, raw.data() + 1, count, order);
      unpack_row_float_reference(want.data() + 1, raw.data() + 1, count, order);
      EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
      // Changed floats, not only loaded ones.
      for (size_t i = 1; i + 3 < got.size(); ++i)
        got[i] = got[i] * 0.9f + 0.03f;
      Bytes packed(size_t(2 * count) + 2, 0x77), expected(packed);
      pack_row_float(packed.data() + 1, got.data() + 1, count, order);
      pack_row_float_reference(expected.data() + 1, got.data() + 1, count, order);
      EXPECT_EQ(packed, expected);
    }
}

// Rounded to bytes the float pixels are the 8-bit conversion's pixels:
// the same matrix. Only at an exact half, where the 8-bit conversion
// rounds up, may the float value, a float's rounding away from the half,
// round down.
TEST(FloatRow, IsThe8BitMatrixWithoutItsRoundingAndClipping) {
  int64_t halves = 0;
  for (int y = 0; y < 256; ++y)
    for (int cb = -128; cb < 128; ++cb)
      for (int cr = -128; cr < 128; ++cr) {
        float f[3];
        ycbcr_to_rgb_float(y, cb, cr, f);
        const uint8_t ys = uint8_t(y), cbs = uint8_t(int8_t(cb)), crs = uint8_t(int8_t(cr));
        uint8_t expected[3];
        ycbcr_to_rgb(&ys, &cbs, &crs, expected);
        const int64_t sums[3] = {1000000LL * y + 1402000LL * cr,
                                 1000000LL * y - 344136LL * cb - 714141LL * cr,
                                 1000000LL * y + 1772000LL * cb};
        for (int c = 0; c < 3; ++c) {
          const double v = std::floor(double(f[c]) * 255.0 + 0.5);
          const int got = v < 0 ? 0 : v > 255 ? 255 : int(v);
          const bool half = ((sums[c] % 1000000) + 1000000) % 1000000 == 500000;
          halves += half;
          if (got != expected[c] && !(half && got == expected[c] - 1)) {
            ADD_FAILURE() << "Y " << y << ", Cb " << cb << ", Cr " << cr << ", channel " << c
                          << ": " << got << " for the 8-bit " << int(expected[c]);
            return;
          }
        }
      }
  EXPECT_GT(halves, 0);
}

TEST(FloatRow, KeepsWhatLiesOutsideTheRgbCube) {
  // 0x80 bytes: Y 128 with both chroma -128, pure green in 8 bits.
  const Bytes row(4, 0x80);
  float rgb[6];
  unpack_row_float(rgb, row.data(), 2, ByteOrder::UYVY);
  const double r = (128 - 1.402 * 128) / 255, g = (128 + 0.344136 * 128 + 0.714141 * 128) / 255,
               b = (128 - 1.772 * 128) / 255;
  for (int p = 0; p < 2; ++p) {
    EXPECT_FLOAT_EQ(rgb[3 * p], float(r));
    EXPECT_FLOAT_EQ(rgb[3 * p + 1], float(g));
    EXPECT_FLOAT_EQ(rgb[3 * p + 2], float(b));
  }
  EXPECT_LT(rgb[0], 0.0f);
  EXPECT_GT(rgb[1], 1.0f);
  // Grey and white are exact.
  const uint8_t grey[4] = {0, 255, 0, 51};
  unpack_row_float(rgb, grey, 2, ByteOrder::UYVY);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(rgb[c], 1.0f);
    EXPECT_EQ(rgb[3 + c], 0.2f);
  }
}

TEST(FloatRow, OddRowsEndInHalfAPairReadWithNeutralCr) {
  for (const ByteOrder order : kOrders) {
    SCOPED_TRACE(raw_type_of(order));
    const PairOffsets o = pair_offsets(order);
    // Three pixels: one pair and half a pair, then bytes of the next row.
    Bytes stored = {0, 0, 0, 0, 0, 0, 0x5A, 0x5A};
    stored[size_t(o.y)] = 40;
    stored[size_t(o.y + 2)] = 90;
    stored[size_t(o.u)] = 0x10;
    stored[size_t(o.v)] = 0xF0;
    stored[size_t(4 + o.y)] = 200;
    stored[size_t(4 + o.u)] = 0xC0;
    float rgb[9 + 3];
    std::fill(rgb, rgb + 12, -7.0f);
    unpack_row_float(rgb, stored.data(), 3, order);
    float last[3];
    ycbcr_to_rgb_float(200, int8_t(0xC0), 0, last);
    EXPECT_EQ(std::memcmp(rgb + 6, last, sizeof last), 0);
    EXPECT_EQ(rgb[9], -7.0f) << "wrote past the last pixel";

    Bytes back(8, 0x5A);
    pack_row_float(back.data(), rgb, 3, order);
    EXPECT_EQ(back, stored) << "the half pair or the bytes after the row";
  }
}

// Ordinary float pixels, as an edit leaves them.
void put_ycbcr(float *rgb, double y, double cb, double cr) {
  rgb[0] = float((y + 1.402 * cr) / 255);
  rgb[1] = float((y - 0.344136 * cb - 0.714141 * cr) / 255);
  rgb[2] = float((y + 1.772 * cb) / 255);
}

TEST(FloatRow, APairTakesTheMeanOfItsPixelsChromaRoundedOnce) {
  float rgb[6];
  put_ycbcr(rgb, 100, 10, 20);
  put_ycbcr(rgb + 3, 150.4, 31, -40);
  uint8_t pair[4];
  pack_row_float(pair, rgb, 2, ByteOrder::YUYV);
  EXPECT_EQ(pair[0], 100);
  EXPECT_EQ(pair[2], 150);
  EXPECT_EQ(int8_t(pair[1]), 21) << "(10 + 31) / 2 = 20.5, rounded away from zero";
  EXPECT_EQ(int8_t(pair[3]), -10);
}

TEST(FloatRow, ChangedValuesRoundAndClampAsThe8BitWriter) {
  EXPECT_EQ(luma_byte(7.5), 8);
  EXPECT_EQ(luma_byte(7.4999), 7);
  EXPECT_EQ(luma_byte(-0.4), 0);
  EXPECT_EQ(luma_byte(-300.0), 0);
  EXPECT_EQ(luma_byte(254.5), 255);
  EXPECT_EQ(luma_byte(1e30), 255);
  EXPECT_EQ(int8_t(chroma_byte(0.5)), 1);
  EXPECT_EQ(int8_t(chroma_byte(-0.5)), -1);
  EXPECT_EQ(int8_t(chroma_byte(-0.49)), 0);
  EXPECT_EQ(int8_t(chroma_byte(127.5)), 127);
  EXPECT_EQ(int8_t(chroma_byte(-128.4)), -128);
  EXPECT_EQ(int8_t(chroma_byte(-1e9)), -128);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(luma_byte(nan), 0);
  EXPECT_EQ(chroma_byte(nan), 0);
  // A whole pixel of not-a-number and of infinities still gives bytes.
  const float inf = std::numeric_limits<float>::infinity();
  const float odd[6] = {float(nan), float(nan), float(nan), inf, -inf, inf};
  uint8_t pair[4] = {1, 1, 1, 1};
  pack_row_float(pair, odd, 2, ByteOrder::UYVY);
  EXPECT_EQ(pair[1], 0);
}

TEST(PixelRows, TheBytesPerPixelChooseTheKernel) {
  const Bytes stored = {0x10, 60, 0xF0, 200, 0x80, 9, 0x7F, 250};
  for (const ByteOrder order : kOrders) {
    Bytes eight(4 * 3), expected8(4 * 3);
    unpack_pixels(eight.data(), stored.data(), 4, 3, order);
    unpack_row(expected8.data(), stored.data(), 4, 3, order);
    EXPECT_EQ(eight, expected8);

    std::vector<float> floats(4 * 3), expected_floats(4 * 3);
    unpack_pixels(reinterpret_cast<uint8_t *>(floats.data()), stored.data(), 4, FLOAT_RGB_BPP,
                  order);
    unpack_row_float(expected_floats.data(), stored.data(), 4, order);
    EXPECT_EQ(floats, expected_floats);

    Bytes packed(8), expected_packed(8);
    pack_pixels(packed.data(), reinterpret_cast<const uint8_t *>(floats.data()), 4,
                FLOAT_RGB_BPP, order);
    EXPECT_EQ(packed, stored);
    pack_pixels(packed.data(), eight.data(), 4, 3, order);
    pack_row(expected_packed.data(), eight.data(), 4, 3, order);
    EXPECT_EQ(packed, expected_packed);
  }
  EXPECT_EQ(rgb_bpp(Precision::U8), 3);
  EXPECT_EQ(rgb_bpp(Precision::FLOAT), FLOAT_RGB_BPP);
}

}  // namespace
