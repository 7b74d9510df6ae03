// One stored row of 4:2:2 bytes to float R'G'B' pixels (three floats each,
// back to back, as GIMP's "R'G'B' float") and back, in either byte order,
// pixel by pixel through float_convert.h: the reference kernels of the
// high-precision load and export, which define what the kernels of
// float_row.h give.
//
// Odd counts as in the 8-bit codec (row_codec.h): the half pair at the end
// of an odd row holds the last pixel's Y and Cb; it is read with a neutral
// Cr (0) and written with its Y and Cb, never touching bytes past the row.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

// rgb holds 3 × count floats, raw the 2 × count bytes of the row. Both
// pixels of a pair take the pair's Cb and Cr; nothing is rounded beyond
// the one rounding to float, nothing clipped.
void unpack_row_float_reference(float *rgb, const uint8_t *raw, int32_t count, ByteOrder order);

// raw holds the 2 × count bytes of the row. Each pixel's luma, and each
// pair's chroma as the mean of its two pixels' chroma, rounded once
// (float_convert.h): a pair whose pixels carry one chroma, as every pair
// of an unchanged load does, gets exactly that chroma back.
void pack_row_float_reference(uint8_t *raw, const float *rgb, int32_t count, ByteOrder order);

}  // namespace rawyuv
