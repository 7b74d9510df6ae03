#include "core/pixels/planar_row_reference.h"

#include "core/format/layout.h"

namespace rawyuv {

namespace {
constexpr uint8_t UNSIGNED_CHROMA = 0x80;  // + 128 on a signed byte
}  // namespace

void split_row_reference(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw,
                         int32_t count, ByteOrder order) {
  const PairOffsets o = pair_offsets(order);
  for (int32_t j = 0; j < count; ++j) {
    const uint8_t *pair = raw + 4 * int64_t{j / 2};
    y[j] = pair[o.y + 2 * (j % 2)];
    if (j % 2 == 0) {
      cb[j / 2] = pair[o.u] ^ UNSIGNED_CHROMA;
      // Half a pair at the end of an odd row has no Cr.
      cr[j / 2] = j + 1 < count ? pair[o.v] ^ UNSIGNED_CHROMA : UNSIGNED_CHROMA;
    }
  }
}

}  // namespace rawyuv
