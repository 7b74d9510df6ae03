// The float row kernels the high-precision load and export run: the same
// floats and bytes as the reference kernels of float_row_reference.h (see
// there for the contract: three floats a pixel, odd rows ending in half a
// pair), for every input.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

// rgb holds 3 × count floats, raw the 2 × count bytes of the row.
void unpack_row_float(float *rgb, const uint8_t *raw, int32_t count, ByteOrder order);

// raw holds the 2 × count bytes of the row.
void pack_row_float(uint8_t *raw, const float *rgb, int32_t count, ByteOrder order);

}  // namespace rawyuv
