// Rows of 4:2:2 bytes to RGB pixels and back, in both byte orders.
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pixels/row_codec.h"
#include "support/guard_page.h"

using namespace rawyuv;

namespace {

using Rgb = std::array<uint8_t, 3>;
using Bytes = std::vector<uint8_t>;

// Pixels at a stride of 3 or 4; with 4 the fourth byte of every pixel is
// set to `alpha`.
Bytes pixels_at_stride(const std::vector<Rgb> &pixels, int stride, uint8_t alpha) {
  Bytes out;
  for (const Rgb &p : pixels) {
    out.insert(out.end(), p.begin(), p.end());
    if (stride == 4)
      out.push_back(alpha);
  }
  return out;
}

using RowBeforeGuardPage = rawyuv_test::BytesBeforeGuardPage;

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kGrey{128, 128, 128};

// The packing example: red, blue, green, grey. Each pair carries the
// chroma of its left pixel, so the right pixels come back with their left
// neighbour's chroma.
const std::vector<Rgb> kExampleRow{kRed, kBlue, kGreen, kGrey};
const std::vector<Rgb> kExampleUnpacked{{254, 0, 0}, {207, 0, 0}, {0, 255, 1}, {0, 233, 0}};

struct ByteOrderCase {
  ByteOrder order;
  const char *name;
  Bytes example;     // the example row packed
  Bytes odd_three;   // red, blue, green packed: a pair and a half pair
  Bytes odd_one;     // green alone: a half pair
};

const ByteOrderCase kByteOrders[] = {
    {ByteOrder::UYVY, "UYVY",
     {0xD5, 0x4C, 0x7F, 0x1D, 0xAC, 0x96, 0x95, 0x80},
     {0xD5, 0x4C, 0x7F, 0x1D, 0xAC, 0x96},
     {0xAC, 0x96}},
    {ByteOrder::YUYV, "YUYV",
     {0x4C, 0xD5, 0x1D, 0x7F, 0x96, 0xAC, 0x80, 0x95},
     {0x4C, 0xD5, 0x1D, 0x7F, 0x96, 0xAC},
     {0x96, 0xAC}},
};

// Green with the Cr of a missing neighbour taken as 0: Y 150, Cb -84, Cr 0.
const Rgb kGreenWithoutCr{150, 179, 1};

void expect_pixels(const Bytes &buffer, int stride, const std::vector<Rgb> &want) {
  ASSERT_GE(buffer.size(), want.size() * stride);
  for (size_t j = 0; j < want.size(); ++j) {
    SCOPED_TRACE("pixel " + std::to_string(j));
    EXPECT_EQ(buffer[j * stride + 0], want[j][0]);
    EXPECT_EQ(buffer[j * stride + 1], want[j][1]);
    EXPECT_EQ(buffer[j * stride + 2], want[j][2]);
  }
}

TEST(PackRow, PackingExampleInBothByteOrdersAtStrideThreeAndFour) {
  for (const ByteOrderCase &order : kByteOrders) {
    SCOPED_TRACE(order.name);
    const ByteOrder bo = order.order;

    const Bytes rgb = pixels_at_stride(kExampleRow, 3, 0);
    Bytes packed(8, 0x5A);
    pack_row(packed.data(), rgb.data(), 4, 3, bo);
    EXPECT_EQ(packed, order.example) << "stride 3";

    // The alpha byte is never read: opaque or transparent, same bytes.
    for (const uint8_t alpha : {uint8_t{0x00}, uint8_t{0xFF}}) {
      const Bytes rgba = pixels_at_stride(kExampleRow, 4, alpha);
      Bytes packed4(8, 0x5A);
      pack_row(packed4.data(), rgba.data(), 4, 4, bo);
      EXPECT_EQ(packed4, order.example) << "stride 4, alpha " << int{alpha};
    }
  }
}

TEST(UnpackRow, PackingExampleComesBackInBothByteOrdersAtStrideThreeAndFour) {
  for (const ByteOrderCase &order : kByteOrders) {
    SCOPED_TRACE(order.name);
    const ByteOrder bo = order.order;

    Bytes rgb(4 * 3, 0x5A);
    unpack_row(rgb.data(), order.example.data(), 4, 3, bo);
    expect_pixels(rgb, 3, kExampleUnpacked);

    Bytes rgba(4 * 4, 0xA7);
    unpack_row(rgba.data(), order.example.data(), 4, 4, bo);
    expect_pixels(rgba, 4, kExampleUnpacked);
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(rgba[j * 4 + 3], 0xA7) << "fourth byte of pixel " << j << " was touched";
  }
}

TEST(UnpackRow, RowOfEightyHexBytesIsPureGreen) {
  for (const ByteOrder bo : {ByteOrder::UYVY, ByteOrder::YUYV}) {
    const Bytes stored(12, 0x80);
    Bytes rgb(6 * 3, 0);
    unpack_row(rgb.data(), stored.data(), 6, 3, bo);
    expect_pixels(rgb, 3, std::vector<Rgb>(6, Rgb{0, 255, 0}));
  }
}

TEST(RowCodec, ZeroOrNegativeCountConvertsNothing) {
  const ByteOrder bo = ByteOrder::UYVY;
  const Bytes rgb = pixels_at_stride(kExampleRow, 3, 0);
  const Bytes stored = kByteOrders[0].example;
  for (const int32_t count : {0, -1, -2, -3, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE("count " + std::to_string(count));
    Bytes packed(16, 0x5A);
    pack_row(packed.data(), rgb.data(), count, 3, bo);
    EXPECT_EQ(packed, Bytes(16, 0x5A));

    Bytes unpacked(16, 0x5A);
    unpack_row(unpacked.data(), stored.data(), count, 3, bo);
    EXPECT_EQ(unpacked, Bytes(16, 0x5A));
  }
}

// Odd widths: a row of n pixels is 2 × n bytes, so it ends with half a pair
// that holds the last pixel's Y and Cb.
TEST(PackRow, OddCountEndsWithHalfPairAndWritesNothingBeyondTheRow) {
  for (const ByteOrderCase &order : kByteOrders) {
    SCOPED_TRACE(order.name);
    const ByteOrder bo = order.order;

    const struct {
      std::vector<Rgb> row;
      const Bytes &want;
    } cases[] = {{{kRed, kBlue, kGreen}, order.odd_three}, {{kGreen}, order.odd_one}};
    for (const auto &c : cases) {
      const int32_t count = static_cast<int32_t>(c.row.size());
      SCOPED_TRACE("count " + std::to_string(count));
      for (const int stride : {3, 4}) {
        const Bytes rgb = pixels_at_stride(c.row, stride, 0x33);

        // Guard pattern after the row stays as it was.
        Bytes guarded(2 * count + 6, 0xEE);
        pack_row(guarded.data(), rgb.data(), count, stride, bo);
        EXPECT_EQ(Bytes(guarded.begin(), guarded.begin() + 2 * count), c.want)
            << "stride " << stride;
        EXPECT_EQ(Bytes(guarded.begin() + 2 * count, guarded.end()), Bytes(6, 0xEE))
            << "stride " << stride;

        // Row ending right at an inaccessible page.
        RowBeforeGuardPage row(2 * count);
        std::memset(row.data(), 0xEE, 2 * count);
        pack_row(row.data(), rgb.data(), count, stride, bo);
        EXPECT_EQ(row.contents(), c.want) << "stride " << stride;
      }
    }
  }
}

TEST(UnpackRow, OddCountReadsOnlyTheRowAndGivesTheLastPixelCrZero) {
  for (const ByteOrderCase &order : kByteOrders) {
    SCOPED_TRACE(order.name);
    const ByteOrder bo = order.order;

    const struct {
      const Bytes &stored;
      std::vector<Rgb> want;
    } cases[] = {
        {order.odd_three, {{254, 0, 0}, {207, 0, 0}, kGreenWithoutCr}},
        {order.odd_one, {kGreenWithoutCr}},
    };
    for (const auto &c : cases) {
      const int32_t count = static_cast<int32_t>(c.want.size());
      SCOPED_TRACE("count " + std::to_string(count));

      // Source ends right at an inaccessible page.
      RowBeforeGuardPage src(c.stored.size());
      std::memcpy(src.data(), c.stored.data(), c.stored.size());
      Bytes rgb(count * 3 + 6, 0xEE);
      unpack_row(rgb.data(), src.data(), count, 3, bo);
      expect_pixels(rgb, 3, c.want);
      EXPECT_EQ(Bytes(rgb.end() - 6, rgb.end()), Bytes(6, 0xEE)) << "written past the pixels";

      // Source followed by bytes that would turn the last pixel red if
      // taken as its Cr (0x7F is Cr +127).
      Bytes followed = c.stored;
      followed.insert(followed.end(), 4, 0x7F);
      Bytes rgba(count * 4, 0xA7);
      unpack_row(rgba.data(), followed.data(), count, 4, bo);
      expect_pixels(rgba, 4, c.want);
      for (int j = 0; j < count; ++j)
        EXPECT_EQ(rgba[j * 4 + 3], 0xA7) << "fourth byte of pixel " << j;
    }
  }
}

}  // namespace
