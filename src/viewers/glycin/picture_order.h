// The R'G'B' frame of a raw 4:2:2 picture as glycin's loader makes it: the
// stream's pixel pairs converted as they come, so that the frame holds the
// stored rows in file order (sub-image after sub-image), then, for a
// matrix of sub-images, the rows moved into picture order within the
// frame itself. Rows of picture width × 3 bytes, top to bottom, exactly as
// the plug-in's load converts them.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv::viewers {

// Bytes of the whole R'G'B' frame: picture width × height × 3, 1.5 times
// the stored bytes.
constexpr int64_t rgb_frame_bytes(const Geometry &g) {
  return picture_width(g) * picture_height(g) * 3;
}

// Moves the converted stored rows of `rgb` (file order) into picture
// order, cycle by cycle through one sub-image row of room; nothing to do
// for a single column of sub-images, which is in picture order already.
// `g` has pixels (every field positive). False when the room cannot be had
// (nothing moved).
bool stored_rows_to_picture_order(uint8_t *rgb, const Geometry &g);

}  // namespace rawyuv::viewers
