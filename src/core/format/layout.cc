#include "format/layout.h"

int64_t picture_bytes(const RawYuvVals &vals) {
  return picture_width(vals) * picture_height(vals) * 2;
}

int64_t stored_row_offset(const RawYuvVals &vals, int32_t tx, int32_t ty, int32_t r) {
  const int64_t subimage = int64_t{ty} * vals.subimages_x + tx;
  return (subimage * vals.height + r) * stored_row_bytes(vals.width);
}

int64_t picture_row_offset(const RawYuvVals &vals, int32_t tx, int64_t y) {
  const int64_t ty = y / vals.height;
  const int64_t r = y % vals.height;
  const int64_t subimage = ty * vals.subimages_x + tx;
  return (subimage * vals.height + r) * stored_row_bytes(vals.width);
}
