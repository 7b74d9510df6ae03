// The row conversion a picture's pixel format asks for: 8-bit RGB or RGBA
// pixels (3 or 4 bytes, row_codec.h), or float R'G'B' pixels of
// FLOAT_RGB_BPP bytes (float_row.h). The decoders and the writer take a
// format as its bytes per pixel and convert through these.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

// Three 32-bit floats, R, G, B: GIMP's "R'G'B' float".
constexpr int32_t FLOAT_RGB_BPP = 12;

// How a host holds a loaded picture's pixels (0 and 1 are GIMP 3's
// "precision" argument).
enum class Precision : int32_t {
  U8 = 0,     // 8-bit R'G'B', clipped and rounded: all that GIMP 2.10's load gives
  FLOAT = 1,  // 32-bit float R'G'B', every value of the file kept
};

// Bytes per pixel of a picture without alpha in that precision.
constexpr int32_t rgb_bpp(Precision p) { return p == Precision::FLOAT ? FLOAT_RGB_BPP : 3; }

// pixels: count × bpp bytes (float pixels aligned for float), raw: the
// 2 × count bytes of the stored row.
void unpack_pixels(uint8_t *pixels, const uint8_t *raw, int32_t count, int32_t bpp,
                   ByteOrder order);
void pack_pixels(uint8_t *raw, const uint8_t *pixels, int32_t count, int32_t bpp,
                 ByteOrder order);

}  // namespace rawyuv
