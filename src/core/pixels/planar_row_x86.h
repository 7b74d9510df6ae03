// The x86 kernels of the planar split: SSE2, which every x86-64 has, and
// AVX2, called only where __builtin_cpu_supports("avx2").
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

#if defined(__x86_64__)
#define PLANAR_ROW_X86 1

void split_row_sse2(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw, int32_t count,
                    ByteOrder order);
void split_row_avx2(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw, int32_t count,
                    ByteOrder order);

#else
#define PLANAR_ROW_X86 0
#endif

}  // namespace rawyuv
