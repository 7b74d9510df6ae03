#include "core/pixels/float_row_reference.h"

#include "core/format/layout.h"
#include "core/pixels/float_convert.h"

namespace rawyuv {

void unpack_row_float_reference(float *rgb, const uint8_t *raw, int32_t count, ByteOrder order) {
  const PairOffsets o = pair_offsets(order);
  const int32_t pairs = count > 0 ? count / 2 : 0;
  for (int32_t k = 0; k < pairs; ++k) {
    const uint8_t *pair = raw + 4 * int64_t{k};
    const int32_t cb = static_cast<int8_t>(pair[o.u]);
    const int32_t cr = static_cast<int8_t>(pair[o.v]);
    float *left = rgb + int64_t{6} * k;
    ycbcr_to_rgb_float(pair[o.y], cb, cr, left);
    ycbcr_to_rgb_float(pair[o.y + 2], cb, cr, left + 3);
  }
  if (count > 0 && count % 2 == 1) {
    // Half a pair: its Cr would lie beyond the row.
    const uint8_t *half = raw + 4 * int64_t{pairs};
    ycbcr_to_rgb_float(half[o.y], static_cast<int8_t>(half[o.u]), 0,
                       rgb + int64_t{3} * (count - 1));
  }
}

void pack_row_float_reference(uint8_t *raw, const float *rgb, int32_t count, ByteOrder order) {
  const PairOffsets o = pair_offsets(order);
  const int32_t pairs = count > 0 ? count / 2 : 0;
  for (int32_t k = 0; k < pairs; ++k) {
    uint8_t *pair = raw + 4 * int64_t{k};
    const float *left = rgb + int64_t{6} * k;
    const ExactYCbCr a = rgb_float_to_ycbcr(left);
    const ExactYCbCr b = rgb_float_to_ycbcr(left + 3);
    pair[o.y] = luma_byte(a.y);
    pair[o.y + 2] = luma_byte(b.y);
    pair[o.u] = chroma_byte(0.5 * (a.cb + b.cb));
    pair[o.v] = chroma_byte(0.5 * (a.cr + b.cr));
  }
  if (count > 0 && count % 2 == 1) {
    // The last pixel of an odd row keeps its Y and Cb; there is no room for
    // its Cr. Both offsets lie within the first two bytes of a pair.
    uint8_t *half = raw + 4 * int64_t{pairs};
    const ExactYCbCr last = rgb_float_to_ycbcr(rgb + int64_t{3} * (count - 1));
    half[o.y] = luma_byte(last.y);
    half[o.u] = chroma_byte(last.cb);
  }
}

}  // namespace rawyuv
