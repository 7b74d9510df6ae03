#include "core/pixels/row_reference.h"

#include "core/format/layout.h"
#include "core/pixels/pixel_convert.h"

namespace rawyuv {

void unpack_row_reference(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                          ByteOrder order) {
  const PairOffsets o = pair_offsets(order);
  const int32_t pairs = count > 0 ? count / 2 : 0;
  for (int32_t k = 0; k < pairs; ++k) {
    const uint8_t *pair = raw + 4 * int64_t{k};
    uint8_t *left = rgb + int64_t{2} * k * stride;
    ycbcr_to_rgb(pair + o.y, pair + o.u, pair + o.v, left);
    ycbcr_to_rgb(pair + o.y + 2, pair + o.u, pair + o.v, left + stride);
  }
  if (count > 0 && count % 2 == 1) {
    // Half a pair: its Cr would lie beyond the row.
    const uint8_t *half = raw + 4 * int64_t{pairs};
    const uint8_t neutral_cr = 0;
    ycbcr_to_rgb(half + o.y, half + o.u, &neutral_cr, rgb + int64_t{count - 1} * stride);
  }
}

void pack_row_reference(uint8_t *raw, const uint8_t *rgb, int32_t count, int32_t stride,
                        ByteOrder order) {
  const PairOffsets o = pair_offsets(order);
  const int32_t pairs = count > 0 ? count / 2 : 0;
  uint8_t unused_cb, unused_cr;
  for (int32_t k = 0; k < pairs; ++k) {
    uint8_t *pair = raw + 4 * int64_t{k};
    const uint8_t *left = rgb + int64_t{2} * k * stride;
    rgb_to_ycbcr(left, pair + o.y, pair + o.u, pair + o.v);
    rgb_to_ycbcr(left + stride, pair + o.y + 2, &unused_cb, &unused_cr);
  }
  if (count > 0 && count % 2 == 1) {
    // The last pixel of an odd row keeps its Y and Cb; there is no room for
    // its Cr. Both offsets lie within the first two bytes of a pair.
    uint8_t *half = raw + 4 * int64_t{pairs};
    rgb_to_ycbcr(rgb + int64_t{count - 1} * stride, half + o.y, half + o.u, &unused_cr);
  }
}

}  // namespace rawyuv
