// One pixel between full-range YCbCr with signed chroma and non-linear RGB
// in floating point, as GIMP holds high-precision pictures ("R'G'B' float":
// 0.0 black, 1.0 white). The same JFIF matrix as the 8-bit conversion
// (pixel_convert.h, with 0.714141 as the Cr weight of G), applied without
// clipping: YCbCr combinations outside the RGB cube give values below 0
// or above 1, which keep what the file holds. The way back is the exact
// inverse of that matrix, so every sample triple comes back as it was.
#pragma once

#include <cstdint>

namespace rawyuv {

// The three samples, Y 0..255 and Cb, Cr -128..127, to R, G, B. Each value
// is the fixed-point sum of the 8-bit conversion (exact in integers) over
// 255 × 1,000,000, rounded once, to the nearest float.
void ycbcr_to_rgb_float(int32_t y, int32_t cb, int32_t cr, float *rgb);

// The samples a float pixel stands for, unrounded and unclipped, on the
// samples' scale (Y 0..255 for the RGB cube).
struct ExactYCbCr {
  double y, cb, cr;
};
ExactYCbCr rgb_float_to_ycbcr(const float *rgb);

// The stored sample nearest to an exact one: luma with halves up, clamped
// to 0..255; chroma with halves away from zero, clamped to -128..127, as
// the 8-bit writer rounds. Not-a-number gives 0.
uint8_t luma_byte(double y);
uint8_t chroma_byte(double c);

}  // namespace rawyuv
