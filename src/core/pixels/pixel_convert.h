// One pixel between RGB and full-range YCbCr with signed chroma, in integer
// fixed point at a scale of 1,000,000 (JFIF matrix, with 0.714141 as the Cr
// weight of G). Chroma bytes are two's complement: 0x80 is -128, 0x7F 127.
#pragma once

#include <cstdint>

namespace rawyuv {

// rgb points at R, G, B. Y, Cb and Cr are stored as single bytes at three
// independent addresses, usually inside a stored row.
void rgb_to_ycbcr(const uint8_t *rgb, uint8_t *y, uint8_t *cb, uint8_t *cr);

// Reads the three samples in place and fills the three bytes at rgb.
void ycbcr_to_rgb(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint8_t *rgb);

}  // namespace rawyuv
