// One stored row of 4:2:2 bytes to RGB pixels and back, in either byte
// order. Pixels lie `stride` bytes apart (3 for RGB, 4 for RGBA); the
// fourth byte of a 4-byte pixel is never read or written. Both functions
// take the destination first.
//
// Odd counts: a row of n pixels is always 2 × n bytes, so an odd row ends
// with half a pair holding the last pixel's Y and Cb. pack_row writes that
// half pair; unpack_row reads it and gives the last pixel a neutral Cr (0),
// never reading past the row.
#pragma once

#include <cstdint>
#include <vector>

#include "core/format/geometry.h"
#include "core/pixels/row_kernel.h"

namespace rawyuv {

// rgb holds count × stride bytes, raw the 2 × count bytes of the row. Both
// pixels of a pair take the pair's Cb and Cr as they are. Consecutive
// stored rows of an even width convert as one run of rows × width pixels.
void unpack_row(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                ByteOrder order);

// raw holds the 2 × count bytes of the row, rgb count × stride bytes. Each
// pair carries the chroma of its left pixel.
void pack_row(uint8_t *raw, const uint8_t *rgb, int32_t count, int32_t stride, ByteOrder order);

// What of a processor decides the kernels it runs.
struct CpuKind {
  bool ssse3;
  bool avx2;
  bool splits_256_bit_operations;  // runs each as two 128-bit halves (AMD's first Zen)
};
CpuKind this_cpu_kind();

// The kernels a processor of that kind runs, the portable one first and
// then the vector ones, expected slowest first; unpack_row and pack_row use
// the last. The reference kernels are not listed. Only the kernels of this
// processor's kind may be called.
std::vector<UnpackRowKernel> unpack_row_kernels(const CpuKind &cpu = this_cpu_kind());
std::vector<PackRowKernel> pack_row_kernels(const CpuKind &cpu = this_cpu_kind());

// The last of those lists for this processor: the kernels unpack_row and
// pack_row call.
UnpackRowFn preferred_unpack_row_kernel();
PackRowFn preferred_pack_row_kernel();

}  // namespace rawyuv
