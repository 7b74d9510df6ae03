// Offsets of stored rows within a raw 4:2:2 file.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/format/layout.h"
#include "support/geometry.h"

using namespace rawyuv;

namespace {

using rawyuv_test::geometry;

// A 4 × 4 picture of 2 × 2 sub-images of 2 × 2 pixels, 32 bytes: each line
// is one stored row in file order.
TEST(Layout, FourByFourPictureOfTwoByTwoSubImages) {
  const Geometry v = geometry(2, 2, 2, 2);
  EXPECT_EQ(stored_row_bytes(v.width), 4);
  EXPECT_EQ(picture_width(v), 4);
  EXPECT_EQ(picture_height(v), 4);
  EXPECT_EQ(picture_bytes(v), 32);

  const struct {
    int64_t first_byte;
    int32_t tx, ty, r;
  } rows[] = {
      {0, 0, 0, 0},  {4, 0, 0, 1},  {8, 1, 0, 0},  {12, 1, 0, 1},
      {16, 0, 1, 0}, {20, 0, 1, 1}, {24, 1, 1, 0}, {28, 1, 1, 1},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE("bytes from " + std::to_string(row.first_byte));
    EXPECT_EQ(stored_row_offset(v, row.tx, row.ty, row.r), row.first_byte);
  }
}

TEST(Layout, SingleImageIsItsRowsTopToBottom) {
  const Geometry v = geometry(5, 3, 1, 1);
  EXPECT_EQ(picture_bytes(v), 30);
  for (int32_t r = 0; r < 3; ++r)
    EXPECT_EQ(stored_row_offset(v, 0, 0, r), 10 * r);
}

TEST(Layout, TwoSideBySideKeepTheRightHalfOfRowZeroAfterTheLeftSubImage) {
  const Geometry v = geometry(6, 4, 2, 1);
  EXPECT_EQ(stored_row_offset(v, 0, 0, 0), 0);
  EXPECT_EQ(stored_row_offset(v, 1, 0, 0), 6 * 4 * 2);
  EXPECT_EQ(stored_row_offset(v, 1, 0, 3), 48 + 3 * 12);
}

// Sizes and offsets past 2^32 stay exact.
TEST(Layout, LargeGeometriesDoNotOverflow) {
  const Geometry big = geometry(100000, 100000, 5, 5);
  EXPECT_EQ(picture_bytes(big), int64_t{500000000000});
  // Last row of the last sub-image: ((4 × 5 + 4) × 100000 + 99999) × 200000.
  EXPECT_EQ(stored_row_offset(big, 4, 4, 99999), int64_t{499999800000});
  // First row of sub-image (3, 2): (2 × 5 + 3) × 100000 × 200000.
  EXPECT_EQ(stored_row_offset(big, 3, 2, 0), int64_t{260000000000});

  const Geometry widest = geometry(524288, 524288, 1, 1);
  EXPECT_EQ(picture_bytes(widest), int64_t{549755813888});  // 2^39
  EXPECT_EQ(stored_row_offset(widest, 0, 0, 524287), int64_t{549754765312});  // 2^39 - 2^20

  // Sub-image index × height alone passes 2^31 here.
  const Geometry tall = geometry(1, 1 << 30, 5, 5);
  EXPECT_EQ(stored_row_offset(tall, 4, 4, 5), int64_t{51539607562});  // (24 × 2^30 + 5) × 2

  const Geometry huge = geometry(2147483647, 1, 5, 1);
  EXPECT_EQ(picture_width(huge), int64_t{10737418235});
  EXPECT_EQ(stored_row_offset(huge, 4, 0, 0), int64_t{17179869176});  // 4 × 2 × (2^31 - 1)
}

}  // namespace
