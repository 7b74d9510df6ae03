#include "core/format/float_convert.h"

#include <cmath>

namespace {

// The 8-bit conversion's fixed point, and the float scale on top of it.
constexpr int32_t SCALE = 1000000;
constexpr double FLOAT_SCALE = 255.0 * SCALE;

// The YCbCr to RGB weights of the 8-bit conversion, as reals.
constexpr double R_CR = 1.402;
constexpr double G_CB = 0.344136;
constexpr double G_CR = 0.714141;
constexpr double B_CB = 1.772;

// The inverse of that matrix: Y is G plus the parts of B and R that undo
// the chroma terms of G, over the sum of the weights.
constexpr double B_PART = G_CB / B_CB;
constexpr double R_PART = G_CR / R_CR;
constexpr double Y_NORM = 1.0 + B_PART + R_PART;

}  // namespace

void ycbcr_to_rgb_float(int32_t y, int32_t cb, int32_t cr, float *rgb) {
  const int32_t luma = SCALE * y;
  rgb[0] = static_cast<float>((luma + 1402000 * cr) / FLOAT_SCALE);
  rgb[1] = static_cast<float>((luma - 344136 * cb - 714141 * cr) / FLOAT_SCALE);
  rgb[2] = static_cast<float>((luma + 1772000 * cb) / FLOAT_SCALE);
}

ExactYCbCr rgb_float_to_ycbcr(const float *rgb) {
  const double r = 255.0 * rgb[0], g = 255.0 * rgb[1], b = 255.0 * rgb[2];
  const double y = (g + B_PART * b + R_PART * r) / Y_NORM;
  return ExactYCbCr{y, (b - y) / B_CB, (r - y) / R_CR};
}

uint8_t luma_byte(double y) {
  if (!(y >= 0.0))
    return 0;  // negative, or not a number
  return y >= 255.0 ? 255 : static_cast<uint8_t>(std::floor(y + 0.5));
}

uint8_t chroma_byte(double c) {
  if (std::isnan(c))
    return 0;
  const double nearest = c >= 0.0 ? std::floor(c + 0.5) : -std::floor(-c + 0.5);
  const double clamped = nearest < -128.0 ? -128.0 : nearest > 127.0 ? 127.0 : nearest;
  return static_cast<uint8_t>(static_cast<int8_t>(clamped));
}
