// Independent readers for the writers' tests: each file read back with its
// format's own library (libpng, libtiff, libjpeg) called directly, or by
// hand for PPM, into 8-bit RGB. ADD_FAILUREs and an empty picture when the
// bytes are not a valid file.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/rgb_picture.h"

using namespace rawyuv;

namespace rawyuv_test {

RgbPicture decode_png(const std::vector<uint8_t> &bytes);
RgbPicture decode_ppm(const std::vector<uint8_t> &bytes);
RgbPicture decode_tiff(const std::vector<uint8_t> &bytes);
RgbPicture decode_jpeg(const std::vector<uint8_t> &bytes);

}  // namespace rawyuv_test
