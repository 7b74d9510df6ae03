/*
 * Both checks work on 64-bit picture sides and refuse zero or negative ones.
 */
#include "core/format/load_checks.h"

namespace rawyuv {

bool picture_fits_gimp(const Geometry &g) {
  const int64_t w = picture_width(g);
  const int64_t h = picture_height(g);
  return w > 0 && h > 0 && w <= MAX_PICTURE_SIDE && h <= MAX_PICTURE_SIDE;
}

bool file_holds_picture(const Geometry &g, int64_t file_size) {
  const int64_t w = picture_width(g);
  const int64_t h = picture_height(g);
  if (file_size < 0 || w <= 0 || h <= 0)
    return false;
  // Dividing avoids a product that huge sides could overflow. A 4 × 3 picture in 23 bytes: 23 / 4
  // / 2 = 2 rows, too few.
  return (file_size / w) / 2 >= h;
}

}  // namespace rawyuv
