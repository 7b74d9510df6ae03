/*
 * Finds a row by counting the stored rows before it.
 */
#include "core/format/layout.h"

namespace rawyuv {

int64_t stored_row_offset(const Geometry &g, int32_t tx, int32_t ty, int32_t r) {
  const int64_t subimage = int64_t{ty} * g.across + tx;
  // Sub-images of 4 × 3 in 2 × 2: (1, 1), row 2 gives (3 * 3 + 2) * 8 = 88.
  return (subimage * g.height + r) * stored_row_bytes(g.width);
}

}  // namespace rawyuv
