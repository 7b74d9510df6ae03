#include "load/load_checks.h"

#include "format/layout.h"

bool picture_fits_gimp(const RawYuvVals &vals) {
  const int64_t w = picture_width(vals);
  const int64_t h = picture_height(vals);
  return w > 0 && h > 0 && w <= MAX_PICTURE_SIDE && h <= MAX_PICTURE_SIDE;
}

bool file_holds_picture(const RawYuvVals &vals, int64_t file_size) {
  const int64_t w = picture_width(vals);
  const int64_t h = picture_height(vals);
  if (file_size < 0 || w <= 0 || h <= 0)
    return false;
  return (file_size / w) / 2 >= h;
}
