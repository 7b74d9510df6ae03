/*
 * Sends each row to the float codec or the 8-bit one by bytes per pixel alone, in both directions.
 */
#include "core/pixels/pixel_rows.h"

#include "core/pixels/float_row.h"
#include "core/pixels/row_codec.h"

namespace rawyuv {

void unpack_pixels(uint8_t *pixels, const uint8_t *raw, int32_t count, int32_t bpp,
                   ByteOrder order) {
  // Any bpp other than 12 goes on as the stride, so 3 and 4 reach unpack_row.
  if (bpp == FLOAT_RGB_BPP)
    unpack_row_float(reinterpret_cast<float *>(pixels), raw, count, order);
  else
    unpack_row(pixels, raw, count, bpp, order);
}

void pack_pixels(uint8_t *raw, const uint8_t *pixels, int32_t count, int32_t bpp,
                 ByteOrder order) {
  if (bpp == FLOAT_RGB_BPP)
    pack_row_float(raw, reinterpret_cast<const float *>(pixels), count, order);
  else
    pack_row(raw, pixels, count, bpp, order);
}

}  // namespace rawyuv
