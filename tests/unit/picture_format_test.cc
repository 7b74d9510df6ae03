/*
 * Checks that file extensions map to picture formats in any letter case, and that anything but an
 * exact match, such as a leading dot or a trailing letter, is refused.
 */
#include <gtest/gtest.h>

#include "pictures/picture_format.h"

using namespace rawyuv;

namespace {

TEST(PictureFormat, ExtensionsInAnyCase) {
  const struct {
    const char *extension;
    bool known;
    PictureFormat format;
  } cases[] = {
      {"png", true, PictureFormat::PNG},   {"PNG", true, PictureFormat::PNG},
      {"tif", true, PictureFormat::TIFF},  {"Tiff", true, PictureFormat::TIFF},
      {"jpg", true, PictureFormat::JPEG},  {"JPEG", true, PictureFormat::JPEG},
      {"ppm", true, PictureFormat::PPM},   {"pPm", true, PictureFormat::PPM},
      {"gif", false, PictureFormat::PNG},  {"", false, PictureFormat::PNG},
      {"pngx", false, PictureFormat::PNG}, {".png", false, PictureFormat::PNG},
  };
  for (const auto &c : cases) {
    PictureFormat format = PictureFormat::PNG;
    EXPECT_EQ(picture_format_for_extension(c.extension, &format), c.known) << c.extension;
    // For an unknown extension the table's PNG is only a filler and the output goes unchecked, so
    // no value of format is promised there.
    if (c.known) {
      EXPECT_EQ(format, c.format) << c.extension;
    }
  }
  EXPECT_STREQ(picture_format_name(PictureFormat::TIFF), "TIFF");
  EXPECT_STREQ(picture_format_name(PictureFormat::JPEG), "JPEG");
}

}  // namespace
