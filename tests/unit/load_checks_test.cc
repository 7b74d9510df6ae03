// What a load checks before it creates anything.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/format/load_checks.h"
#include "support/geometry.h"

using namespace rawyuv;

namespace {

using rawyuv_test::geometry;

// The need is counted over the whole matrix: 2 × 2 of 1920x1080 takes 16,588,800 bytes, so the
// 4,147,200 of one sub-image are too few. Extra bytes at the end are accepted, and a size of -1
// counts as too short. A side of 0 needs its own refusal, because the product would then be 0
// bytes and even an empty file would seem to hold the picture.
TEST(FileHoldsPicture, NeedsAtLeastTwoBytesPerPixelOfTheWholePicture) {
  const struct {
    Geometry g;
    int64_t file_size;
    bool holds;
    const char *what;
  } cases[] = {
      {geometry(640, 480, 1, 1), 640 * 480 * 2, true, "exactly W x H x 2"},
      {geometry(640, 480, 1, 1), 640 * 480 * 2 - 1, false, "one byte less"},
      {geometry(640, 480, 1, 1), 640 * 480 * 2 + 1, true, "one byte more"},
      {geometry(640, 480, 1, 1), 640 * 480 * 20, true, "much longer"},
      {geometry(640, 480, 1, 1), -1, false, "size unknown"},
      {geometry(640, 480, 1, 1), 0, false, "empty"},
      {geometry(1920, 1080, 2, 2), 3840 * 2160 * 2, true, "2x2 matrix, exact"},
      {geometry(1920, 1080, 2, 2), 3840 * 2160 * 2 - 1, false, "2x2 matrix, one byte less"},
      {geometry(1920, 1080, 2, 2), 1920 * 1080 * 2, false, "one sub-image only"},
      {geometry(3, 1, 1, 1), 6, true, "odd width, exact"},
      {geometry(3, 1, 1, 1), 5, false, "odd width, one byte less"},
      {geometry(100000, 100000, 5, 5), int64_t{500000000000}, true, "beyond 32 bits, exact"},
      {geometry(100000, 100000, 5, 5), int64_t{499999999999}, false,
       "beyond 32 bits, one byte less"},
      {geometry(0, 480, 1, 1), 1000000, false, "no width"},
      {geometry(640, 0, 1, 1), 1000000, false, "no height"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(file_holds_picture(c.g, c.file_size), c.holds);
  }
}

// The limit applies to a side multiplied by its matrix count, not to one sub-image. 262144 × 2 and
// 131072 × 4 both give 524288 and pass, while 104858 × 5 gives 524290 and fails. The product has
// to be formed in 64 bits: 2147483647 × 5 is 10737418235, which a 32-bit integer can't hold. A
// side of 0 is below the limit and still refused.
TEST(PictureFitsGimp, EachSideOfTheWholePictureAtMost524288) {
  const struct {
    Geometry g;
    bool fits;
    const char *what;
  } cases[] = {
      {geometry(524288, 524288, 1, 1), true, "both sides at the limit"},
      {geometry(524289, 1, 1, 1), false, "width one above"},
      {geometry(1, 524289, 1, 1), false, "height one above"},
      {geometry(262144, 131072, 2, 4), true, "matrix reaching the limit"},
      {geometry(104858, 1, 5, 1), false, "matrix across 524290"},
      {geometry(1, 104858, 1, 5), false, "matrix down 524290"},
      {geometry(2147483647, 1, 5, 1), false, "beyond 32 bits across"},
      {geometry(640, 480, 1, 1), true, "ordinary"},
      {geometry(0, 480, 1, 1), false, "no width"},
      {geometry(640, 0, 1, 1), false, "no height"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(picture_fits_gimp(c.g), c.fits);
  }
}

}  // namespace
