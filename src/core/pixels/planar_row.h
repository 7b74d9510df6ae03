// One stored row of 4:2:2 bytes split into planes, for video tools: the
// luma samples as they are, and Cb and Cr made unsigned (the signed byte
// + 128, that is the byte with its top bit flipped), one sample a pair.
// Odd counts end in half a pair (row_codec.h): its luma and Cb are taken,
// and its Cr is the neutral 128, as unpack_row gives that pixel a Cr of 0.
//
// The reference kernel defines the result; every other kernel gives the
// same bytes for every input, both byte orders and any count, reads only
// the 2 × count bytes of the row and writes only the count luma and
// (count + 1) / 2 bytes of each chroma plane. A count of 0 or less does
// nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/format/geometry.h"
#include "core/pixels/planar_row_reference.h"

namespace rawyuv {

using SplitRowFn = void (*)(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw,
                            int32_t count, ByteOrder order);

struct SplitRowKernel {
  const char *name;
  SplitRowFn fn;
};

// The preferred kernel of this processor.
void split_row(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw, int32_t count,
               ByteOrder order);

// The optimized kernels this processor runs, expected slowest first;
// split_row uses the last (the reference where there is none).
std::vector<SplitRowKernel> split_row_kernels();
SplitRowFn preferred_split_row_kernel();

}  // namespace rawyuv
