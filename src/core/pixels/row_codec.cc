// The public entry of the row codec and the list of kernels this processor
// runs.
#include "core/pixels/row_codec.h"

#include "core/pixels/row_portable.h"
#include "core/pixels/row_x86.h"

namespace rawyuv {

namespace {

// At most one kernel per instruction set; fixed arrays, so that choosing
// the kernel for unpack_row and pack_row allocates nothing.
template <class Kernel>
struct KernelList {
  Kernel kernels[4];
  int count = 0;
  void add(const Kernel &k) { kernels[count++] = k; }
};

KernelList<UnpackRowKernel> runnable_unpack_kernels(const CpuKind &cpu) {
  KernelList<UnpackRowKernel> list;
  list.add({"portable", unpack_row_portable});
#if ROW_CODEC_X86
  const UnpackRowKernel ssse3{"ssse3", unpack_row_ssse3}, avx2{"avx2", unpack_row_avx2};
  // Where each 256-bit operation runs as two 128-bit halves, the AVX2
  // kernel's extra lane handling makes it slower than SSSE3.
  if (cpu.avx2 && cpu.splits_256_bit_operations)
    list.add(avx2);
  if (cpu.ssse3)
    list.add(ssse3);
  if (cpu.avx2 && !cpu.splits_256_bit_operations)
    list.add(avx2);
#else
  (void)cpu;
#endif
  return list;
}

KernelList<PackRowKernel> runnable_pack_kernels(const CpuKind &cpu) {
  KernelList<PackRowKernel> list;
  list.add({"portable", pack_row_portable});
#if ROW_CODEC_X86
  if (cpu.ssse3)
    list.add({"ssse3", pack_row_ssse3});
#else
  (void)cpu;
#endif
  return list;
}

}  // namespace

CpuKind this_cpu_kind() {
  CpuKind cpu{false, false, false};
#if ROW_CODEC_X86
  __builtin_cpu_init();
  cpu.ssse3 = __builtin_cpu_supports("ssse3");
  cpu.avx2 = __builtin_cpu_supports("avx2");
  cpu.splits_256_bit_operations = __builtin_cpu_is("znver1");  // AMD's first Zen cores
#endif
  return cpu;
}

std::vector<UnpackRowKernel> unpack_row_kernels(const CpuKind &cpu) {
  const KernelList<UnpackRowKernel> list = runnable_unpack_kernels(cpu);
  return std::vector<UnpackRowKernel>(list.kernels, list.kernels + list.count);
}

std::vector<PackRowKernel> pack_row_kernels(const CpuKind &cpu) {
  const KernelList<PackRowKernel> list = runnable_pack_kernels(cpu);
  return std::vector<PackRowKernel>(list.kernels, list.kernels + list.count);
}

UnpackRowFn preferred_unpack_row_kernel() {
  const KernelList<UnpackRowKernel> list = runnable_unpack_kernels(this_cpu_kind());
  return list.kernels[list.count - 1].fn;
}

PackRowFn preferred_pack_row_kernel() {
  const KernelList<PackRowKernel> list = runnable_pack_kernels(this_cpu_kind());
  return list.kernels[list.count - 1].fn;
}

// The kernel is chosen once per process (the processor does not change
// under us) and kept as a constant function pointer.
void unpack_row(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                ByteOrder order) {
  static const UnpackRowFn kernel = preferred_unpack_row_kernel();
  kernel(rgb, raw, count, stride, order);
}

void pack_row(uint8_t *raw, const uint8_t *rgb, int32_t count, int32_t stride, ByteOrder order) {
  static const PackRowFn kernel = preferred_pack_row_kernel();
  kernel(raw, rgb, count, stride, order);
}

}  // namespace rawyuv
