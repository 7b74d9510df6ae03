#include "viewers/glycin/picture_order.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace rawyuv::viewers {

namespace {

// Stored rows of all sub-images: down × across × height, each `width`
// pixels, in file order.
int64_t stored_row_count(const Geometry &g) {
  return int64_t{g.down} * g.across * g.height;
}

// The stored row whose converted pixels belong at picture-order slot
// `slot` (slot = picture row × across + sub-image column).
int64_t stored_row_of_slot(const Geometry &g, int64_t slot) {
  const int64_t picture_row = slot / g.across;
  const int64_t column = slot % g.across;
  const int64_t matrix_row = picture_row / g.height;
  const int64_t row = picture_row % g.height;
  return (matrix_row * g.across + column) * g.height + row;
}

}  // namespace

bool stored_rows_to_picture_order(uint8_t *rgb, const Geometry &g) {
  if (g.across == 1)
    return true;  // a single column of sub-images is in picture order already
  const size_t slot_bytes = size_t(g.width) * 3;
  const int64_t slots = stored_row_count(g);
  std::unique_ptr<uint8_t[]> held(new (std::nothrow) uint8_t[slot_bytes]);
  std::vector<bool> placed;
  try {
    placed.assign(size_t(slots), false);
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (!held)
    return false;
  // Cycle by cycle: the slot's own row is held aside, then each slot takes
  // the row that belongs there until the cycle comes back to its start.
  for (int64_t start = 0; start < slots; ++start) {
    if (placed[size_t(start)])
      continue;
    std::memcpy(held.get(), rgb + start * int64_t(slot_bytes), slot_bytes);
    int64_t slot = start;
    for (;;) {
      placed[size_t(slot)] = true;
      const int64_t from = stored_row_of_slot(g, slot);
      if (from == start) {
        std::memcpy(rgb + slot * int64_t(slot_bytes), held.get(), slot_bytes);
        break;
      }
      std::memcpy(rgb + slot * int64_t(slot_bytes), rgb + from * int64_t(slot_bytes), slot_bytes);
      slot = from;
    }
  }
  return true;
}

}  // namespace rawyuv::viewers
