/*
 * Converts single pixels between 8-bit RGB and YCbCr in 32-bit fixed point, with weights in
 * millionths and signed chroma carried as the bits of an unsigned byte.
 */
#include "core/pixels/pixel_convert.h"

namespace rawyuv {

namespace {

constexpr int32_t SCALE = 1000000;
constexpr int32_t HALF = SCALE / 2;

// Nearest integer with halves rounded up; the sum may be negative, so the
// division must floor rather than truncate.
int32_t round_half_up(int32_t sum) {
  const int32_t n = sum + HALF;
  // A sum of -600000 makes n -100000 and the result -1, where plain division would give 0.
  return n >= 0 ? n / SCALE : -((-n + SCALE - 1) / SCALE);
}

// Nearest integer with halves rounded away from zero.
int32_t round_half_away(int32_t sum) {
  return sum >= 0 ? (sum + HALF) / SCALE : (sum - HALF) / SCALE;
}

uint8_t clamp_byte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

int8_t clamp_chroma(int32_t v) {
  return static_cast<int8_t>(v < -128 ? -128 : v > 127 ? 127 : v);
}

}  // namespace

void rgb_to_ycbcr(const uint8_t *rgb, uint8_t *y, uint8_t *cb, uint8_t *cr) {
  const int32_t r = rgb[0], g = rgb[1], b = rgb[2];
  // These weights add up to SCALE, so the rounded luma stays within 0..255 without a clamp.
  const int32_t y_sum = 299000 * r + 587000 * g + 114000 * b;
  // The chroma weights add up to zero, so greys give 0. Pure blue sums to 127500000, rounds to 128
  // and is clamped to 127.
  const int32_t cb_sum = -168736 * r - 331264 * g + 500000 * b;
  const int32_t cr_sum = 500000 * r - 418688 * g - 81312 * b;
  *y = static_cast<uint8_t>((y_sum + HALF) / SCALE);
  *cb = static_cast<uint8_t>(clamp_chroma(round_half_away(cb_sum)));
  *cr = static_cast<uint8_t>(clamp_chroma(round_half_away(cr_sum)));
}

void ycbcr_to_rgb(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint8_t *rgb) {
  const int32_t luma = *y;
  const int32_t u = static_cast<int8_t>(*cb);
  const int32_t v = static_cast<int8_t>(*cr);
  rgb[0] = clamp_byte(round_half_up(SCALE * luma + 1402000 * v));
  rgb[1] = clamp_byte(round_half_up(SCALE * luma - 344136 * u - 714141 * v));
  rgb[2] = clamp_byte(round_half_up(SCALE * luma + 1772000 * u));
}

}  // namespace rawyuv
