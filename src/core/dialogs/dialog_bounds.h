// Bounds of the load dialog's controls, GIMP-free so that tests reach them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace rawyuv {

// Upper bound of the width and height scales for a file of file_size bytes
// (-1 when unknown): half the size, a picture one pixel high. The control
// ends up in a 32-bit field, so the bound stops at INT32_MAX; and it never
// drops below the lower bound 1, which a file of fewer than 2 bytes would
// otherwise give.
constexpr int32_t side_upper_bound(int64_t file_size) {
  return int32_t(std::clamp<int64_t>(file_size / 2, 1, INT32_MAX));
}

}  // namespace rawyuv
