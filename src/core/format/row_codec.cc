#include "format/row_codec.h"

#include "format/pixel_convert.h"
#include "format/row_codec_kernels.h"

void unpack_row_reference(const RawYuvContext *ctx, uint8_t *dst, const uint8_t *src,
                          int32_t count, int32_t stride) {
  const int32_t pairs = count > 0 ? count / 2 : 0;
  for (int32_t k = 0; k < pairs; ++k) {
    const uint8_t *pair = src + 4 * int64_t{k};
    uint8_t *left = dst + int64_t{2} * k * stride;
    ycbcr_to_rgb(pair + ctx->y_offset, pair + ctx->u_offset, pair + ctx->v_offset, left);
    ycbcr_to_rgb(pair + ctx->y_offset + 2, pair + ctx->u_offset, pair + ctx->v_offset,
                 left + stride);
  }
  if (count > 0 && count % 2 == 1) {
    // Half a pair: its Cr would lie beyond the row.
    const uint8_t *half = src + 4 * int64_t{pairs};
    const uint8_t neutral_cr = 0;
    ycbcr_to_rgb(half + ctx->y_offset, half + ctx->u_offset, &neutral_cr,
                 dst + int64_t{count - 1} * stride);
  }
}

void pack_row_reference(const RawYuvContext *ctx, const uint8_t *src, uint8_t *dst,
                        int32_t count, int32_t stride) {
  const int32_t pairs = count > 0 ? count / 2 : 0;
  uint8_t unused_cb, unused_cr;
  for (int32_t k = 0; k < pairs; ++k) {
    uint8_t *pair = dst + 4 * int64_t{k};
    const uint8_t *left = src + int64_t{2} * k * stride;
    rgb_to_ycbcr(left, pair + ctx->y_offset, pair + ctx->u_offset, pair + ctx->v_offset);
    rgb_to_ycbcr(left + stride, pair + ctx->y_offset + 2, &unused_cb, &unused_cr);
  }
  if (count > 0 && count % 2 == 1) {
    // The last pixel of an odd row keeps its Y and Cb; there is no room for
    // its Cr. Both offsets lie within the first two bytes of a pair.
    uint8_t *half = dst + 4 * int64_t{pairs};
    rgb_to_ycbcr(src + int64_t{count - 1} * stride, half + ctx->y_offset,
                 half + ctx->u_offset, &unused_cr);
  }
}

// The kernel is chosen once per process (the processor does not change
// under us) and kept as a constant function pointer.
void unpack_row(const RawYuvContext *ctx, uint8_t *dst, const uint8_t *src,
                int32_t count, int32_t stride) {
  static const UnpackRowFn kernel = preferred_unpack_row_kernel();
  kernel(ctx, dst, src, count, stride);
}

void pack_row(const RawYuvContext *ctx, const uint8_t *src, uint8_t *dst,
              int32_t count, int32_t stride) {
  static const PackRowFn kernel = preferred_pack_row_kernel();
  kernel(ctx, src, dst, count, stride);
}
