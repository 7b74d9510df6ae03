/*
 * Lists the split kernels this processor runs and sends rows through the last, or the reference if
 * none.
 */
#include "core/pixels/planar_row.h"

#include "core/pixels/planar_row_x86.h"

namespace rawyuv {

std::vector<SplitRowKernel> split_row_kernels() {
  std::vector<SplitRowKernel> kernels;
#if PLANAR_ROW_X86
  kernels.push_back({"sse2", split_row_sse2});
  __builtin_cpu_init();
  // Added after SSE2 because the last entry is the one preferred.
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
  // Static, so the list's vector is built on the first call, not per row.
  static const SplitRowFn kernel = preferred_split_row_kernel();
  kernel(y, cb, cr, raw, count, order);
}

}  // namespace rawyuv
