// One pixel each way. Chroma bytes are two's complement: 0x80 is -128,
// 0xFF is -1, 0x7F is 127. The rows marked "by hand" were worked out from
// the fixed-point weights; the others are the project's reference values.
#include <cstdint>

#include <gtest/gtest.h>

#include "core/pixels/pixel_convert.h"

using namespace rawyuv;

namespace {

// Chroma halves round away from zero: for {1, 1, 0}, Cb is -0.168736 - 0.331264 = -0.5 and must
// give -1 (0xFF), while +0.5 gives 1. So -127.5 becomes -128, which a signed byte holds, but
// +127.5 would become 128 and has to be clamped to 127.
TEST(RgbToYcbcr, ReferenceColours) {
  const struct {
    uint8_t r, g, b;
    uint8_t y, cb, cr;
    const char *note;
  } cases[] = {
      {0, 0, 0, 0, 0x00, 0x00, "black"},
      {255, 255, 255, 255, 0x00, 0x00, "white"},
      {128, 128, 128, 128, 0x00, 0x00, "grey"},
      {255, 0, 0, 76, 0xD5, 0x7F, "red: Cr 127.5 clamps to 127"},
      {0, 255, 0, 150, 0xAC, 0x95, "green"},
      {0, 0, 255, 29, 0x7F, 0xEB, "blue: Cb 127.5 clamps to 127"},
      {255, 255, 0, 226, 0x80, 0x15, "yellow: Cb -127.5 rounds to -128"},
      {0, 255, 255, 179, 0x2B, 0x80, "cyan: Cr -127.5 rounds to -128"},
      {0, 12, 4, 8, 0xFE, 0xFB, "Y 7.5 rounds up to 8"},
      {0, 0, 1, 0, 0x01, 0x00, "Cb +0.5 rounds to 1"},
      {1, 1, 0, 1, 0xFF, 0x00, "Cb -0.5 rounds to -1"},
      {37, 37, 37, 37, 0x00, 0x00, "by hand: any grey has no chroma"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.note);
    const uint8_t rgb[3] = {c.r, c.g, c.b};
    // No row expects 0x5A, so an output that the conversion leaves unwritten fails its comparison.
    uint8_t y = 0x5A, cb = 0x5A, cr = 0x5A;
    rgb_to_ycbcr(rgb, &y, &cb, &cr);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(cb, c.cb);
    EXPECT_EQ(cr, c.cr);
  }
}

// Chroma has to be read as signed before it is weighted. In the last row 0xD0 is -48 and 0x82 is
// -126, so G is 100 + 0.344136 * 48 + 0.714141 * 126 = 206.500294, which rounds to 207; a weight
// cut to 0.7141 would give 206.495 and so 206.
TEST(YcbcrToRgb, ReferenceSamples) {
  const struct {
    uint8_t y, cb, cr;
    uint8_t r, g, b;
    const char *note;
  } cases[] = {
      {0, 0x00, 0x00, 0, 0, 0, "black"},
      {16, 0x00, 0x00, 16, 16, 16, "no studio-range offset"},
      {255, 0x00, 0x00, 255, 255, 255, "white"},
      {128, 0x80, 0x80, 0, 255, 0, "0x80 chroma is -128: pure green"},
      {128, 0x80, 0x00, 128, 172, 0, "Cb -128"},
      {128, 0x7F, 0x00, 128, 84, 255, "Cb 127, B clamps at 255"},
      {0, 0x7D, 0x00, 0, 0, 222, "B 221.5 rounds up to 222"},
      {76, 0xD5, 0x7F, 254, 0, 0, "red comes back as 254, 0, 0"},
      {100, 0xFF, 0x00, 100, 100, 98, "by hand: 0xFF is -1, not 255"},
      {255, 0x00, 0x7F, 255, 164, 255, "by hand: R sum 433.1 clamps to 255"},
      {100, 0xD0, 0x82, 0, 207, 15, "by hand: G 206.500294 needs the weight 0.714141"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.note);
    // The fourth byte lies just past the pixel; a write of four bytes would replace its 0xC3.
    uint8_t rgb[4] = {0x5A, 0x5A, 0x5A, 0xC3};
    ycbcr_to_rgb(&c.y, &c.cb, &c.cr, rgb);
    EXPECT_EQ(rgb[0], c.r);
    EXPECT_EQ(rgb[1], c.g);
    EXPECT_EQ(rgb[2], c.b);
    EXPECT_EQ(rgb[3], 0xC3) << "only three bytes are written";
  }
}

}  // namespace
