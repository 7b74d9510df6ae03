// The planar split in vectors, as libyuv's UYVYToYRow and UYVYToUV422Row
// do it: the 16-bit words of the row are (chroma, luma) byte pairs, so a
// mask or a shift of each word and a pack with unsigned saturation (the
// values fit a byte) separate luma from chroma; the chroma words, Cb and
// Cr alternating, separate the same way once more. An SSE2 step takes 64
// stored bytes (32 pixels), an AVX2 step 128, whose packs work within each
// 128-bit lane and are put back in order by one permute.
#include "core/pixels/planar_row_x86.h"

#if PLANAR_ROW_X86

#include <immintrin.h>

#include "core/pixels/row_any.h"

namespace rawyuv {

namespace {

// Luma in the high byte of each word (UYVY) or the low one (YUYV).
inline __m128i luma_words(__m128i v, bool uyvy) {
  return uyvy ? _mm_srli_epi16(v, 8) : _mm_and_si128(v, _mm_set1_epi16(0x00FF));
}
inline __m128i chroma_words(__m128i v, bool uyvy) {
  return uyvy ? _mm_and_si128(v, _mm_set1_epi16(0x00FF)) : _mm_srli_epi16(v, 8);
}

template <bool UYVY>
int32_t split_steps_sse2(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw,
                         int32_t count) {
  constexpr int32_t STEP = 32;
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i low = _mm_set1_epi16(0x00FF);
  int32_t done = 0;
  for (; count - done >= STEP; done += STEP) {
    const uint8_t *in = raw + 2 * int64_t{done};
    __m128i v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(y + done),
                     _mm_packus_epi16(luma_words(v[0], UYVY), luma_words(v[1], UYVY)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(y + done + 16),
                     _mm_packus_epi16(luma_words(v[2], UYVY), luma_words(v[3], UYVY)));
    // Cb Cr Cb Cr ... for 16 pairs, then each on its own.
    const __m128i c = _mm_packus_epi16(chroma_words(v[0], UYVY), chroma_words(v[1], UYVY));
    const __m128i d = _mm_packus_epi16(chroma_words(v[2], UYVY), chroma_words(v[3], UYVY));
    const __m128i u = _mm_packus_epi16(_mm_and_si128(c, low), _mm_and_si128(d, low));
    const __m128i w = _mm_packus_epi16(_mm_srli_epi16(c, 8), _mm_srli_epi16(d, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cb + done / 2), _mm_xor_si128(u, flip));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cr + done / 2), _mm_xor_si128(w, flip));
  }
  return done;
}

#define AVX2_FN __attribute__((target("avx2"), always_inline)) inline

AVX2_FN __m256i luma_words256(__m256i v, bool uyvy) {
  return uyvy ? _mm256_srli_epi16(v, 8) : _mm256_and_si256(v, _mm256_set1_epi16(0x00FF));
}
AVX2_FN __m256i chroma_words256(__m256i v, bool uyvy) {
  return uyvy ? _mm256_and_si256(v, _mm256_set1_epi16(0x00FF)) : _mm256_srli_epi16(v, 8);
}
// A pack within lanes, its quarters put back in order.
AVX2_FN __m256i pack_in_order(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

template <bool UYVY>
__attribute__((target("avx2"))) int32_t split_steps_avx2(uint8_t *y, uint8_t *cb, uint8_t *cr,
                                                          const uint8_t *raw, int32_t count) {
  constexpr int32_t STEP = 64;
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i low = _mm256_set1_epi16(0x00FF);
  int32_t done = 0;
  for (; count - done >= STEP; done += STEP) {
    const uint8_t *in = raw + 2 * int64_t{done};
    __m256i v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(y + done),
                        pack_in_order(luma_words256(v[0], UYVY), luma_words256(v[1], UYVY)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(y + done + 32),
                        pack_in_order(luma_words256(v[2], UYVY), luma_words256(v[3], UYVY)));
    const __m256i c = pack_in_order(chroma_words256(v[0], UYVY), chroma_words256(v[1], UYVY));
    const __m256i d = pack_in_order(chroma_words256(v[2], UYVY), chroma_words256(v[3], UYVY));
    const __m256i u = pack_in_order(_mm256_and_si256(c, low), _mm256_and_si256(d, low));
    const __m256i w = pack_in_order(_mm256_srli_epi16(c, 8), _mm256_srli_epi16(d, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(cb + done / 2), _mm256_xor_si256(u, flip));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(cr + done / 2), _mm256_xor_si256(w, flip));
  }
  return done;
}

int32_t split_steps_sse2_any(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw,
                             int32_t count, ByteOrder order) {
  return order == ByteOrder::UYVY ? split_steps_sse2<true>(y, cb, cr, raw, count)
                                  : split_steps_sse2<false>(y, cb, cr, raw, count);
}

__attribute__((target("avx2"))) int32_t split_steps_avx2_any(uint8_t *y, uint8_t *cb,
                                                              uint8_t *cr, const uint8_t *raw,
                                                              int32_t count, ByteOrder order) {
  return order == ByteOrder::UYVY ? split_steps_avx2<true>(y, cb, cr, raw, count)
                                  : split_steps_avx2<false>(y, cb, cr, raw, count);
}

}  // namespace

void split_row_sse2(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw, int32_t count,
                    ByteOrder order) {
  split_row_any(split_steps_sse2_any, y, cb, cr, raw, count, order);
}

void split_row_avx2(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw, int32_t count,
                    ByteOrder order) {
  split_row_any(split_steps_avx2_any, y, cb, cr, raw, count, order);
}

}  // namespace rawyuv

#endif
