// The portable per-pair kernels.
//
// Decoding: every sum of ycbcr_to_rgb starts with 1000000 × Y, a multiple of
// the divisor, so each result is Y plus the rounded chroma term, clamped;
// the three chroma terms belong to the pair, not to the pixel. Adding
// 256 × 1000000 keeps each numerator positive, which turns the floor into
// an unsigned division by a constant (a multiply and a shift).
//
// Encoding: only the left pixel of a pair gives chroma, so the right pixel
// costs one luma sum. Luma rounds halves up, chroma away from zero.
#include "core/pixels/row_portable.h"

#include <cstring>

#include "core/format/layout.h"
#include "core/pixels/row_reference.h"

namespace rawyuv {

namespace {

constexpr uint32_t SCALE = 1000000;
constexpr int32_t HALF = SCALE / 2;
constexpr int32_t BIAS = 256 * SCALE + HALF;

// floor((sum + HALF) / SCALE) for |sum| below 256 × SCALE.
inline int32_t chroma_term(int32_t sum) {
  return static_cast<int32_t>(static_cast<uint32_t>(sum + BIAS) / SCALE) - 256;
}

inline uint8_t clamp_byte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The byte order as a constant, so that the offsets are too.
template <int STRIDE, ByteOrder ORDER>
void unpack_pairs(uint8_t *dst, const uint8_t *src, int32_t count) {
  constexpr PairOffsets o = pair_offsets(ORDER);
  const int32_t pairs = count / 2;
  for (int32_t k = 0; k < pairs; ++k) {
    const uint8_t *p = src + 4 * int64_t{k};
    uint8_t *d = dst + int64_t{2 * STRIDE} * k;
    const int32_t u = static_cast<int8_t>(p[o.u]);
    const int32_t v = static_cast<int8_t>(p[o.v]);
    const int32_t r = chroma_term(1402000 * v);
    const int32_t g = chroma_term(-344136 * u - 714141 * v);
    const int32_t b = chroma_term(1772000 * u);
    const int32_t y0 = p[o.y], y1 = p[o.y + 2];
    d[0] = clamp_byte(y0 + r);
    d[1] = clamp_byte(y0 + g);
    d[2] = clamp_byte(y0 + b);
    d[STRIDE + 0] = clamp_byte(y1 + r);
    d[STRIDE + 1] = clamp_byte(y1 + g);
    d[STRIDE + 2] = clamp_byte(y1 + b);
  }
  if (count % 2 == 1) {
    // Half a pair: Y and Cb only, Cr taken as 0.
    const uint8_t *p = src + 4 * int64_t{pairs};
    uint8_t *d = dst + int64_t{STRIDE} * (count - 1);
    const int32_t u = static_cast<int8_t>(p[o.u]);
    const int32_t y0 = p[o.y];
    d[0] = clamp_byte(y0);
    d[1] = clamp_byte(y0 + chroma_term(-344136 * u));
    d[2] = clamp_byte(y0 + chroma_term(1772000 * u));
  }
}

inline uint8_t luma(const uint8_t *rgb) {
  const uint32_t r = rgb[0], g = rgb[1], b = rgb[2];
  return static_cast<uint8_t>((299000 * r + 587000 * g + 114000 * b + HALF) / SCALE);
}

// Nearest integer, halves away from zero, clamped to -128..127 (only
// +127.5 lies beyond), as a two's complement byte. The sums are integers,
// so away from zero is floor((sum + 500000) / 10^6) for sums of zero and
// above and floor((sum + 499999) / 10^6) below zero; the bias keeps the
// numerator positive for an unsigned division, and nothing branches on
// the sign.
inline uint8_t chroma(int32_t sum) {
  const int32_t half = HALF - 1 + static_cast<int32_t>(sum >= 0);
  const uint32_t biased = static_cast<uint32_t>(sum + half) + 256 * SCALE;
  const int32_t q = static_cast<int32_t>(biased / SCALE) - 256;
  return static_cast<uint8_t>(q > 127 ? 127 : q);
}

template <int STRIDE, ByteOrder ORDER>
void pack_pairs(uint8_t *dst, const uint8_t *src, int32_t count) {
  constexpr PairOffsets o = pair_offsets(ORDER);
  const int32_t pairs = count / 2;
  for (int32_t k = 0; k < pairs; ++k) {
    const uint8_t *s = src + int64_t{2 * STRIDE} * k;
    uint8_t *p = dst + 4 * int64_t{k};
    const int32_t r = s[0], g = s[1], b = s[2];
    // The pair put together first and stored as one.
    uint8_t pair[4];
    pair[o.y] = luma(s);
    pair[o.y + 2] = luma(s + STRIDE);
    pair[o.u] = chroma(-168736 * r - 331264 * g + 500000 * b);
    pair[o.v] = chroma(500000 * r - 418688 * g - 81312 * b);
    std::memcpy(p, pair, 4);
  }
  if (count % 2 == 1) {
    const uint8_t *s = src + int64_t{STRIDE} * (count - 1);
    uint8_t *p = dst + 4 * int64_t{pairs};
    p[o.y] = luma(s);
    p[o.u] = chroma(-168736 * s[0] - 331264 * s[1] + 500000 * s[2]);
  }
}

}  // namespace

void unpack_row_portable(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                         ByteOrder order) {
  if (stride != 3 && stride != 4) {
    unpack_row_reference(rgb, raw, count, stride, order);
    return;
  }
  if (count <= 0)
    return;
  const bool yuyv = order == ByteOrder::YUYV;
  if (stride == 3)
    (yuyv ? unpack_pairs<3, ByteOrder::YUYV> : unpack_pairs<3, ByteOrder::UYVY>)(rgb, raw, count);
  else
    (yuyv ? unpack_pairs<4, ByteOrder::YUYV> : unpack_pairs<4, ByteOrder::UYVY>)(rgb, raw, count);
}

void pack_row_portable(uint8_t *raw, const uint8_t *rgb, int32_t count, int32_t stride,
                       ByteOrder order) {
  if (stride != 3 && stride != 4) {
    pack_row_reference(raw, rgb, count, stride, order);
    return;
  }
  if (count <= 0)
    return;
  const bool yuyv = order == ByteOrder::YUYV;
  if (stride == 3)
    (yuyv ? pack_pairs<3, ByteOrder::YUYV> : pack_pairs<3, ByteOrder::UYVY>)(raw, rgb, count);
  else
    (yuyv ? pack_pairs<4, ByteOrder::YUYV> : pack_pairs<4, ByteOrder::UYVY>)(raw, rgb, count);
}

}  // namespace rawyuv
