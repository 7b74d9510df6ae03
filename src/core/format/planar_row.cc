/*
 * Splits rows through a kernel picked at run time. split_row_kernels lists what the processor can
 * run, preferred_split_row_kernel takes the last entry, and split_row keeps that choice. A new
 * kernel's place in the list therefore decides whether it is used.
 */
#include "core/format/planar_row.h"

#include "core/format/layout.h"
#include "core/format/planar_row_x86.h"

namespace {
constexpr uint8_t UNSIGNED_CHROMA = 0x80;  // + 128 on a signed byte
}  // namespace

void split_row_reference(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw,
                         int32_t count, ByteOrder order) {
  const PairOffsets o = pair_offsets(order);
  for (int32_t j = 0; j < count; ++j) {
    const uint8_t *pair = raw + 4 * int64_t{j / 2};
    // Pixel 3 of a YUYV row lies in the pair at raw + 4, at byte 0 + 2 * 1, so it is raw[6].
    y[j] = pair[o.y + 2 * (j % 2)];
    if (j % 2 == 0) {
      // Flipping the top bit maps 0x80 (-128) to 0 and 0x7F (127) to 255.
      cb[j / 2] = pair[o.u] ^ UNSIGNED_CHROMA;
      // Half a pair at the end of an odd row has no Cr.
      cr[j / 2] = j + 1 < count ? pair[o.v] ^ UNSIGNED_CHROMA : UNSIGNED_CHROMA;
    }
  }
}

std::vector<SplitRowKernel> split_row_kernels() {
  std::vector<SplitRowKernel> kernels;
#if PLANAR_ROW_X86
  kernels.push_back({"sse2", split_row_sse2});
  // Needed before __builtin_cpu_supports if this runs ahead of the static constructors.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    kernels.push_back({"avx2", split_row_avx2});
#endif
  return kernels;
}

SplitRowFn preferred_split_row_kernel() {
  const std::vector<SplitRowKernel> kernels = split_row_kernels();
  return kernels.empty() ? split_row_reference : kernels.back().fn;
}

// Chosen once per process.
void split_row(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw, int32_t count,
               ByteOrder order) {
  // C++ initializes a local static once even when several threads arrive together.
  static const SplitRowFn kernel = preferred_split_row_kernel();
  kernel(y, cb, cr, raw, count, order);
}
