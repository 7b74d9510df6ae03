// The x86 kernels, compiled for any x86 processor and chosen at run time:
// call each only when __builtin_cpu_supports names its instruction set.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

#if defined(__x86_64__) || defined(__i386__)
#define ROW_CODEC_X86 1

void unpack_row_ssse3(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                      ByteOrder order);
void unpack_row_avx2(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                     ByteOrder order);
void pack_row_ssse3(uint8_t *raw, const uint8_t *rgb, int32_t count, int32_t stride,
                    ByteOrder order);

#else
#define ROW_CODEC_X86 0
#endif

}  // namespace rawyuv
