// The reference kernel of the planar split (planar_row.h): byte by byte,
// any count. It defines what every other split kernel gives, and ends
// their rows where a vector step does not fit.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

void split_row_reference(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw,
                         int32_t count, ByteOrder order);

}  // namespace rawyuv
