// The reference kernels: pixel by pixel through ycbcr_to_rgb and
// rgb_to_ycbcr, any stride of 3 or more. They define what every kernel
// gives; the other kernels hand strides other than 3 and 4 to them.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

void unpack_row_reference(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                          ByteOrder order);
void pack_row_reference(uint8_t *raw, const uint8_t *rgb, int32_t count, int32_t stride,
                        ByteOrder order);

}  // namespace rawyuv
