// SSSE3 and AVX2 decoding kernels. Compiled for any x86-64 and chosen at run
// time, so the plug-in still runs on processors without them.
//
// Each lane of 128 bits turns 32 stored bytes (8 pairs) into 16 pixels. The
// chroma terms come from 16-bit fixed point with constants of its own, each
// checked equal to floor((sum + 500000) / 1000000) of the 10^6 weights for
// every Cb, Cr (the exhaustive unit test holds every kernel to
// ycbcr_to_rgb for all 2^24 samples):
//   R term = (mulhi(Cr << 8, 22970) + 32) >> 6
//   B term = (mulhrs(Cb << 8, 29032) + 64) >> 7
//   G term = (-360853 Cb - 748831 Cr + 2^19) >> 20, in 32 bits by two madds
//            of the high part (-1410, -2925 on chroma << 8) and the low part
//            (107, -31 on chroma)
// Each result is then Y + term saturated to 0..255 by the 16-to-8-bit pack.
#include "format/row_codec_kernels.h"

#if ROW_CODEC_X86

#include <immintrin.h>

#include <cstring>

namespace {

// Per 16 stored bytes (4 pairs): the 8 luma bytes, then the 4 Cb, then the
// 4 Cr.
void split_mask(const RawYuvContext *ctx, uint8_t mask[16]) {
  for (int i = 0; i < 8; ++i)
    mask[i] = static_cast<uint8_t>(4 * (i / 2) + ctx->y_offset + 2 * (i % 2));
  for (int k = 0; k < 4; ++k) {
    mask[8 + k] = static_cast<uint8_t>(4 * k + ctx->u_offset);
    mask[12 + k] = static_cast<uint8_t>(4 * k + ctx->v_offset);
  }
}

// Chroma of 8 pairs laid out Cb 0-3, Cr 0-3, Cb 4-7, Cr 4-7: words of
// Cb << 8 and of Cr << 8, pair by pair.
alignas(16) const int8_t kCbWords[16] = {-1, 0, -1, 1, -1, 2, -1, 3,
                                         -1, 8, -1, 9, -1, 10, -1, 11};
alignas(16) const int8_t kCrWords[16] = {-1, 4, -1, 5, -1, 6, -1, 7,
                                         -1, 12, -1, 13, -1, 14, -1, 15};

// Planes R, G, B of 16 pixels to 48 bytes R G B R G B ...
struct InterleaveMasks {
  alignas(16) int8_t m[3][3][16] = {};  // [output chunk][channel][byte]
  constexpr InterleaveMasks() {
    for (int t = 0; t < 3; ++t)
      for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 16; ++j) {
          const int i = 16 * t + j;
          m[t][c][j] = static_cast<int8_t>(i % 3 == c ? i / 3 : -1);
        }
  }
};
constexpr InterleaveMasks kInterleave{};

constexpr int16_t R_MUL = 22970, R_ADD = 32;
constexpr int R_SHIFT = 6;
constexpr int16_t B_MUL = 29032, B_ADD = 64;
constexpr int B_SHIFT = 7;
constexpr int16_t G_CB_HIGH = -1410, G_CR_HIGH = -2925, G_CB_LOW = 107, G_CR_LOW = -31;
constexpr int32_t G_ADD = 1 << 19;
constexpr int G_SHIFT = 20;

constexpr int32_t word_pair(int16_t low, int16_t high) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

// Copies 3-byte pixels out to 4-byte ones, leaving every fourth byte alone.
void spread_to_stride_four(const uint8_t *rgb, uint8_t *dst, int pixels) {
  for (int j = 0; j < pixels; ++j)
    std::memcpy(dst + 4 * j, rgb + 3 * j, 3);
}

// ---------------------------------------------------------------- SSSE3

#define SSSE3_FN __attribute__((target("ssse3"), always_inline)) inline

struct Ssse3Consts {
  __m128i split, cb_words, cr_words, r_mul, r_add, b_mul, b_add, g_high, g_low, g_add;
  __m128i inter[3][3];
};

SSSE3_FN Ssse3Consts ssse3_consts(const RawYuvContext *ctx) {
  Ssse3Consts k;
  alignas(16) uint8_t split[16];
  split_mask(ctx, split);
  k.split = _mm_load_si128(reinterpret_cast<const __m128i *>(split));
  k.cb_words = _mm_load_si128(reinterpret_cast<const __m128i *>(kCbWords));
  k.cr_words = _mm_load_si128(reinterpret_cast<const __m128i *>(kCrWords));
  k.r_mul = _mm_set1_epi16(R_MUL);
  k.r_add = _mm_set1_epi16(R_ADD);
  k.b_mul = _mm_set1_epi16(B_MUL);
  k.b_add = _mm_set1_epi16(B_ADD);
  k.g_high = _mm_set1_epi32(word_pair(G_CB_HIGH, G_CR_HIGH));
  k.g_low = _mm_set1_epi32(word_pair(G_CB_LOW, G_CR_LOW));
  k.g_add = _mm_set1_epi32(G_ADD);
  for (int t = 0; t < 3; ++t)
    for (int c = 0; c < 3; ++c)
      k.inter[t][c] = _mm_load_si128(reinterpret_cast<const __m128i *>(kInterleave.m[t][c]));
  return k;
}

SSSE3_FN __m128i ssse3_channel(__m128i y_low, __m128i y_high, __m128i term) {
  return _mm_packus_epi16(_mm_add_epi16(y_low, _mm_unpacklo_epi16(term, term)),
                          _mm_add_epi16(y_high, _mm_unpackhi_epi16(term, term)));
}

SSSE3_FN __m128i ssse3_green(const Ssse3Consts &k, __m128i cb_cr) {
  const __m128i high = _mm_madd_epi16(cb_cr, k.g_high);
  const __m128i low = _mm_madd_epi16(_mm_srai_epi16(cb_cr, 8), k.g_low);
  return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(high, low), k.g_add), G_SHIFT);
}

// 32 stored bytes to 16 pixels of 3 bytes.
SSSE3_FN void ssse3_block(const Ssse3Consts &k, const uint8_t *src, uint8_t *dst) {
  const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src)),
                                     k.split);
  const __m128i b = _mm_shuffle_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16)), k.split);
  const __m128i luma = _mm_unpacklo_epi64(a, b);
  const __m128i chroma = _mm_unpackhi_epi64(a, b);
  const __m128i cb = _mm_shuffle_epi8(chroma, k.cb_words);
  const __m128i cr = _mm_shuffle_epi8(chroma, k.cr_words);

  const __m128i r_term =
      _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(cr, k.r_mul), k.r_add), R_SHIFT);
  const __m128i b_term =
      _mm_srai_epi16(_mm_add_epi16(_mm_mulhrs_epi16(cb, k.b_mul), k.b_add), B_SHIFT);
  const __m128i g_term = _mm_packs_epi32(ssse3_green(k, _mm_unpacklo_epi16(cb, cr)),
                                         ssse3_green(k, _mm_unpackhi_epi16(cb, cr)));

  const __m128i zero = _mm_setzero_si128();
  const __m128i y_low = _mm_unpacklo_epi8(luma, zero);
  const __m128i y_high = _mm_unpackhi_epi8(luma, zero);
  const __m128i r = ssse3_channel(y_low, y_high, r_term);
  const __m128i g = ssse3_channel(y_low, y_high, g_term);
  const __m128i bl = ssse3_channel(y_low, y_high, b_term);

  for (int t = 0; t < 3; ++t) {
    const __m128i out = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(r, k.inter[t][0]), _mm_shuffle_epi8(g, k.inter[t][1])),
        _mm_shuffle_epi8(bl, k.inter[t][2]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16 * t), out);
  }
}

// ----------------------------------------------------------------- AVX2

#define AVX2_FN __attribute__((target("avx2"), always_inline)) inline

struct Avx2Consts {
  __m256i split, cb_words, cr_words, r_mul, r_add, b_mul, b_add, g_high, g_low, g_add;
  __m256i inter[3][3];
};

AVX2_FN __m256i both_lanes(const void *p) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i *>(p)));
}

AVX2_FN Avx2Consts avx2_consts(const RawYuvContext *ctx) {
  Avx2Consts k;
  alignas(16) uint8_t split[16];
  split_mask(ctx, split);
  k.split = both_lanes(split);
  k.cb_words = both_lanes(kCbWords);
  k.cr_words = both_lanes(kCrWords);
  k.r_mul = _mm256_set1_epi16(R_MUL);
  k.r_add = _mm256_set1_epi16(R_ADD);
  k.b_mul = _mm256_set1_epi16(B_MUL);
  k.b_add = _mm256_set1_epi16(B_ADD);
  k.g_high = _mm256_set1_epi32(word_pair(G_CB_HIGH, G_CR_HIGH));
  k.g_low = _mm256_set1_epi32(word_pair(G_CB_LOW, G_CR_LOW));
  k.g_add = _mm256_set1_epi32(G_ADD);
  for (int t = 0; t < 3; ++t)
    for (int c = 0; c < 3; ++c)
      k.inter[t][c] = both_lanes(kInterleave.m[t][c]);
  return k;
}

AVX2_FN __m256i avx2_channel(__m256i y_low, __m256i y_high, __m256i term) {
  return _mm256_packus_epi16(_mm256_add_epi16(y_low, _mm256_unpacklo_epi16(term, term)),
                             _mm256_add_epi16(y_high, _mm256_unpackhi_epi16(term, term)));
}

AVX2_FN __m256i avx2_green(const Avx2Consts &k, __m256i cb_cr) {
  const __m256i high = _mm256_madd_epi16(cb_cr, k.g_high);
  const __m256i low = _mm256_madd_epi16(_mm256_srai_epi16(cb_cr, 8), k.g_low);
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(high, low), k.g_add), G_SHIFT);
}

AVX2_FN __m256i load_two(const uint8_t *low, const uint8_t *high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

// 64 stored bytes to 32 pixels of 3 bytes; the low lane takes pixels 0-15,
// the high lane 16-31.
AVX2_FN void avx2_block(const Avx2Consts &k, const uint8_t *src, uint8_t *dst) {
  const __m256i a = _mm256_shuffle_epi8(load_two(src, src + 32), k.split);
  const __m256i b = _mm256_shuffle_epi8(load_two(src + 16, src + 48), k.split);
  const __m256i luma = _mm256_unpacklo_epi64(a, b);
  const __m256i chroma = _mm256_unpackhi_epi64(a, b);
  const __m256i cb = _mm256_shuffle_epi8(chroma, k.cb_words);
  const __m256i cr = _mm256_shuffle_epi8(chroma, k.cr_words);

  const __m256i r_term = _mm256_srai_epi16(
      _mm256_add_epi16(_mm256_mulhi_epi16(cr, k.r_mul), k.r_add), R_SHIFT);
  const __m256i b_term = _mm256_srai_epi16(
      _mm256_add_epi16(_mm256_mulhrs_epi16(cb, k.b_mul), k.b_add), B_SHIFT);
  const __m256i g_term =
      _mm256_packs_epi32(avx2_green(k, _mm256_unpacklo_epi16(cb, cr)),
                         avx2_green(k, _mm256_unpackhi_epi16(cb, cr)));

  const __m256i zero = _mm256_setzero_si256();
  const __m256i y_low = _mm256_unpacklo_epi8(luma, zero);
  const __m256i y_high = _mm256_unpackhi_epi8(luma, zero);
  const __m256i r = avx2_channel(y_low, y_high, r_term);
  const __m256i g = avx2_channel(y_low, y_high, g_term);
  const __m256i bl = avx2_channel(y_low, y_high, b_term);

  __m256i out[3];
  for (int t = 0; t < 3; ++t)
    out[t] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r, k.inter[t][0]),
                                             _mm256_shuffle_epi8(g, k.inter[t][1])),
                             _mm256_shuffle_epi8(bl, k.inter[t][2]));
  // Lane halves back into byte order: 0-15 | 16-31, 32-47 | 48-63, 64-79 | 80-95.
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst),
                      _mm256_permute2x128_si256(out[0], out[1], 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 32),
                      _mm256_permute2x128_si256(out[2], out[0], 0x30));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 64),
                      _mm256_permute2x128_si256(out[1], out[2], 0x31));
}

}  // namespace

// Whole blocks here; the rest of the row (fewer pixels than a block, an
// odd last pixel) goes to the portable kernel, which reads no further than
// the row.
__attribute__((target("ssse3"))) void unpack_row_ssse3(const RawYuvContext *ctx,
                                                        uint8_t *dst, const uint8_t *src,
                                                        int32_t count, int32_t stride) {
  if (!offsets_fit_pair(ctx) || (stride != 3 && stride != 4)) {
    unpack_row_reference(ctx, dst, src, count, stride);
    return;
  }
  constexpr int32_t BLOCK = 16;
  const Ssse3Consts k = ssse3_consts(ctx);
  int32_t done = 0;
  if (stride == 3) {
    for (; count - done >= BLOCK; done += BLOCK)
      ssse3_block(k, src + 2 * int64_t{done}, dst + 3 * int64_t{done});
  } else {
    alignas(16) uint8_t rgb[3 * BLOCK];
    for (; count - done >= BLOCK; done += BLOCK) {
      ssse3_block(k, src + 2 * int64_t{done}, rgb);
      spread_to_stride_four(rgb, dst + 4 * int64_t{done}, BLOCK);
    }
  }
  if (count > done)
    unpack_row_portable(ctx, dst + int64_t{stride} * done, src + 2 * int64_t{done},
                        count - done, stride);
}

__attribute__((target("avx2"))) void unpack_row_avx2(const RawYuvContext *ctx, uint8_t *dst,
                                                      const uint8_t *src, int32_t count,
                                                      int32_t stride) {
  if (!offsets_fit_pair(ctx) || (stride != 3 && stride != 4)) {
    unpack_row_reference(ctx, dst, src, count, stride);
    return;
  }
  constexpr int32_t BLOCK = 32;
  const Avx2Consts k = avx2_consts(ctx);
  int32_t done = 0;
  if (stride == 3) {
    for (; count - done >= BLOCK; done += BLOCK)
      avx2_block(k, src + 2 * int64_t{done}, dst + 3 * int64_t{done});
  } else {
    alignas(32) uint8_t rgb[3 * BLOCK];
    for (; count - done >= BLOCK; done += BLOCK) {
      avx2_block(k, src + 2 * int64_t{done}, rgb);
      spread_to_stride_four(rgb, dst + 4 * int64_t{done}, BLOCK);
    }
  }
  if (count > done)
    unpack_row_portable(ctx, dst + int64_t{stride} * done, src + 2 * int64_t{done},
                        count - done, stride);
}

#endif  // ROW_CODEC_X86
