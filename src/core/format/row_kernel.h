// The row codec's kernels, for the dispatch in row_codec.cc, the tests
// that hold every kernel against the reference, and the benchmark.
//
// The reference kernels convert pixel by pixel with ycbcr_to_rgb and
// rgb_to_ycbcr and define the results; every other kernel must give the
// same bytes for every input and keep the same contract (strides 3 and 4,
// the fourth byte never touched, odd counts, no access beyond the row).
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/settings.h"

using UnpackRowFn = void (*)(const RawYuvContext *ctx, uint8_t *dst, const uint8_t *src,
                             int32_t count, int32_t stride);
using PackRowFn = void (*)(const RawYuvContext *ctx, const uint8_t *src, uint8_t *dst,
                           int32_t count, int32_t stride);

struct UnpackRowKernel {
  const char *name;
  UnpackRowFn fn;
};

struct PackRowKernel {
  const char *name;
  PackRowFn fn;
};

void unpack_row_reference(const RawYuvContext *ctx, uint8_t *dst, const uint8_t *src,
                          int32_t count, int32_t stride);
void pack_row_reference(const RawYuvContext *ctx, const uint8_t *src, uint8_t *dst,
                        int32_t count, int32_t stride);

// Per pair in plain C++: the chroma terms once per pair, then each luma.
void unpack_row_portable(const RawYuvContext *ctx, uint8_t *dst, const uint8_t *src,
                         int32_t count, int32_t stride);
void pack_row_portable(const RawYuvContext *ctx, const uint8_t *src, uint8_t *dst,
                       int32_t count, int32_t stride);

// The optimized kernels this processor can run, expected slowest first;
// unpack_row and pack_row use the last. The reference kernels are not listed.
std::vector<UnpackRowKernel> unpack_row_kernels();
std::vector<PackRowKernel> pack_row_kernels();

// The last of those lists, found without allocating.
UnpackRowFn preferred_unpack_row_kernel();
PackRowFn preferred_pack_row_kernel();

// True when the offsets are those of a byte order select_byte_order sets
// up (a luma pair within the four bytes, chroma within them). The
// optimized kernels hand anything else to the reference kernel.
inline bool offsets_fit_pair(const RawYuvContext *ctx) {
  return ctx->y_offset >= 0 && ctx->y_offset <= 1 && ctx->u_offset >= 0 &&
         ctx->u_offset <= 3 && ctx->v_offset >= 0 && ctx->v_offset <= 3;
}

#if defined(__x86_64__) || defined(__i386__)
#define ROW_CODEC_X86 1
// row_codec_x86.cc; call only when __builtin_cpu_supports says so.
void unpack_row_ssse3(const RawYuvContext *ctx, uint8_t *dst, const uint8_t *src,
                      int32_t count, int32_t stride);
void unpack_row_avx2(const RawYuvContext *ctx, uint8_t *dst, const uint8_t *src,
                     int32_t count, int32_t stride);
void pack_row_ssse3(const RawYuvContext *ctx, const uint8_t *src, uint8_t *dst,
                    int32_t count, int32_t stride);
#else
#define ROW_CODEC_X86 0
#endif
