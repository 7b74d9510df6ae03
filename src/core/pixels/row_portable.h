// The portable kernels: plain C++ per pair, the chroma terms once per pair
// and then each luma. They also convert the tails the vector kernels leave.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

void unpack_row_portable(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                         ByteOrder order);
void pack_row_portable(uint8_t *raw, const uint8_t *rgb, int32_t count, int32_t stride,
                       ByteOrder order);

}  // namespace rawyuv
