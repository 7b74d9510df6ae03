#include "core/pixels/float_row.h"

#include "core/format/layout.h"
#include "core/pixels/float_row_reference.h"

namespace rawyuv {

namespace {

// The reference divides each exact fixed-point sum by 255 × 1,000,000 in
// double and rounds to float; a multiplication by the reciprocal, faster,
// rounds to the same float for every sum the samples give (checked for all
// of them in the unit tests).
constexpr double TO_FLOAT = 1.0 / (255.0 * 1000000.0);

}  // namespace

void unpack_row_float(float *rgb, const uint8_t *raw, int32_t count, ByteOrder order) {
  const PairOffsets o = pair_offsets(order);
  const int32_t pairs = count > 0 ? count / 2 : 0;
  for (int32_t k = 0; k < pairs; ++k) {
    const uint8_t *pair = raw + 4 * int64_t{k};
    const int32_t cb = static_cast<int8_t>(pair[o.u]);
    const int32_t cr = static_cast<int8_t>(pair[o.v]);
    // The chroma parts of the fixed-point sums, shared by both pixels.
    const int32_t r_part = 1402000 * cr;
    const int32_t g_part = -344136 * cb - 714141 * cr;
    const int32_t b_part = 1772000 * cb;
    const int32_t left = 1000000 * pair[o.y], right = 1000000 * pair[o.y + 2];
    float *out = rgb + int64_t{6} * k;
    out[0] = static_cast<float>((left + r_part) * TO_FLOAT);
    out[1] = static_cast<float>((left + g_part) * TO_FLOAT);
    out[2] = static_cast<float>((left + b_part) * TO_FLOAT);
    out[3] = static_cast<float>((right + r_part) * TO_FLOAT);
    out[4] = static_cast<float>((right + g_part) * TO_FLOAT);
    out[5] = static_cast<float>((right + b_part) * TO_FLOAT);
  }
  if (count > 0 && count % 2 == 1)
    unpack_row_float_reference(rgb + int64_t{6} * pairs, raw + 4 * int64_t{pairs}, 1, order);
}

void pack_row_float(uint8_t *raw, const float *rgb, int32_t count, ByteOrder order) {
  pack_row_float_reference(raw, rgb, count, order);
}

}  // namespace rawyuv
