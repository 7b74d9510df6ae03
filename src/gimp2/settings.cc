/*
 * Converts between the flat record and the core's geometry, byte order and load settings.
 */
#include "gimp2/settings.h"

namespace rawyuv::gimp2 {

RawYuvVals fresh_vals(int32_t num_processors) {
  // Size 0 by 0 means none is known yet, while the matrix starts as a single 1 by 1 picture.
  return RawYuvVals{0, num_processors, 0, 0, 1, 1, RAW_TYPE_UYVY};
}

Geometry geometry_of(const RawYuvVals &vals) {
  return Geometry{vals.width, vals.height, vals.subimages_x, vals.subimages_y};
}

void set_geometry(RawYuvVals *vals, const Geometry &g) {
  vals->width = g.width;
  vals->height = g.height;
  vals->subimages_x = g.across;
  vals->subimages_y = g.down;
}

ByteOrder byte_order_of(const RawYuvVals &vals) { return byte_order_from(vals.raw_type); }

LoadSettings load_settings_of(const RawYuvVals &vals) {
  return LoadSettings{geometry_of(vals), byte_order_of(vals), vals.num_processors};
}

bool sanitize_vals(RawYuvVals *vals) {
  const RawYuvVals before = *vals;
  set_geometry(vals, sanitized(geometry_of(*vals)));
  vals->num_processors = clamp_processors(vals->num_processors);
  // valid and raw_type are neither changed nor compared. A subimages_x of 9 becomes 5 and returns
  // true.
  return geometry_of(before) != geometry_of(*vals) ||
         before.num_processors != vals->num_processors;
}

}  // namespace rawyuv::gimp2
