// What a row codec kernel is. Every kernel converts one run of pixels and
// keeps one contract: pixels `stride` bytes apart (3 for RGB, 4 for RGBA),
// the fourth byte of a 4-byte pixel never read or written, odd counts
// ending in half a pair (see row_codec.h), no access beyond either buffer,
// nothing done for a count of 0 or less. The reference kernels define the
// results; every other kernel gives the same bytes for every input.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

// rgb: count × stride bytes; raw: the 2 × count bytes of the stored row.
using UnpackRowFn = void (*)(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                             ByteOrder order);
using PackRowFn = void (*)(uint8_t *raw, const uint8_t *rgb, int32_t count, int32_t stride,
                           ByteOrder order);

struct UnpackRowKernel {
  const char *name;
  UnpackRowFn fn;
};

struct PackRowKernel {
  const char *name;
  PackRowFn fn;
};

}  // namespace rawyuv
