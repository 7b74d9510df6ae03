#include "core/pixels/float_convert.h"

#include <algorithm>
#include <cmath>

namespace rawyuv {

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
// Its weights as factors: a multiplication costs a fraction of a division.
constexpr double G_WEIGHT = 1.0 / Y_NORM;
constexpr double B_WEIGHT = B_PART / Y_NORM;
constexpr double R_WEIGHT = R_PART / Y_NORM;
constexpr double PER_B_CB = 1.0 / B_CB;
constexpr double PER_R_CR = 1.0 / R_CR;

}  // namespace

void ycbcr_to_rgb_float(int32_t y, int32_t cb, int32_t cr, float *rgb) {
  const int32_t luma = SCALE * y;
  rgb[0] = static_cast<float>((luma + 1402000 * cr) / FLOAT_SCALE);
  rgb[1] = static_cast<float>((luma - 344136 * cb - 714141 * cr) / FLOAT_SCALE);
  rgb[2] = static_cast<float>((luma + 1772000 * cb) / FLOAT_SCALE);
}

ExactYCbCr rgb_float_to_ycbcr(const float *rgb) {
  const double r = 255.0 * rgb[0], g = 255.0 * rgb[1], b = 255.0 * rgb[2];
  const double y = G_WEIGHT * g + B_WEIGHT * b + R_WEIGHT * r;
  return ExactYCbCr{y, (b - y) * PER_B_CB, (r - y) * PER_R_CR};
}

// Both clamp first and then round by truncating: no branch that depends
// on the value's sign, and no call of floor(), which plain x86-64 has as a
// library function.
uint8_t luma_byte(double y) {
  if (!(y >= 0.0))
    return 0;  // negative, or not a number
  return static_cast<uint8_t>(static_cast<int32_t>(std::min(y, 255.0) + 0.5));
}

uint8_t chroma_byte(double c) {
  if (std::isnan(c))
    return 0;
  const double clamped = std::min(std::max(c, -128.0), 127.0);
  // Halves away from zero: add a half of the value's own sign, truncate.
  const int32_t nearest = static_cast<int32_t>(clamped + std::copysign(0.5, clamped));
  return static_cast<uint8_t>(static_cast<int8_t>(nearest));
}

}  // namespace rawyuv
