// x86 kernels: SSSE3 and AVX2 decoding, SSSE3 encoding (further down).
// Compiled for any x86-64 and chosen at run time, so the plug-in still runs
// on processors without them.
//
// Decoding. One group is 32 stored bytes (8 pairs) giving 16 pixels, 48 bytes of RGB;
// an SSSE3 step does one group, an AVX2 step two, one per 128-bit lane.
//
// Chroma terms. Each 32-bit lane holds a pair's chroma as the words
// Cb << 8 and Cr << 8. The terms come from 16-bit fixed point with constants
// of its own, checked equal to floor((sum + 500000) / 1000000) of the 10^6
// weights for every Cb and Cr (and the exhaustive unit test holds every
// kernel to ycbcr_to_rgb for all 2^24 samples):
//   B = rhs(rhs(Cb << 8, 29032), 256), R = rhs(rhs(Cr << 8, 22971), 256)
//       where rhs(a, b) = (a b + 2^14) >> 15 (pmulhrsw), so the second
//       multiplication is (x + 64) >> 7;
//   G = (-20919 × 69 Cb - 24961 × 120 Cr + 2^21) >> 22 in 32 bits: one
//       pmulhw gives the words 69 Cb and 120 Cr, one pmaddwd the sum.
//
// Output. Each result is Y + term clamped to 0..255: with the term's
// positive part p and negative part n as bytes, that is
// (Y +sat p) -sat n. The luma bytes, p and n are shuffled straight into
// the R G B order of the output, 16 bytes at a time.
#include "core/pixels/row_x86.h"

#if ROW_CODEC_X86

#include <immintrin.h>

#include <cstring>

#include "core/pixels/row_any.h"

namespace rawyuv {

namespace {

constexpr int16_t B_MUL = 29032, R_MUL = 22971, ROUND_TO_7 = 256;
constexpr int16_t G_CB_SCALE = 69 << 8, G_CR_SCALE = 120 << 8;
constexpr int16_t G_CB_MUL = -20919, G_CR_MUL = -24961;
constexpr int32_t G_ADD = 1 << 21;
constexpr int G_SHIFT = 22;

constexpr int32_t word_pair(int16_t low, int16_t high) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

// The terms of a group lie in three byte vectors (p and n alike):
//   A: B0 R0 B1 R1 B2 R2 B3 R3, G0..G7       (output chunk 0, pixels 0-5)
//   M: B2 R2 B3 R3, G0..G7, B4 R4 B5 R5      (chunk 1, pixels 5-10)
//   Z: B4 R4 B5 R5 B6 R6 B7 R7, G0..G7       (chunk 2, pixels 10-15)
// Where each output byte takes its luma (from the 16 stored bytes that
// start at 0, 8 and 16 for chunks 0, 1, 2) and its term.
struct GroupMasks {
  alignas(16) int8_t luma[3][16] = {};
  alignas(16) int8_t term[3][16] = {};
};

int term_index(int chunk, int pair, int channel) {
  if (channel == 1)  // G
    return chunk == 1 ? 4 + pair : 8 + pair;
  const int rb = channel == 0 ? 1 : 0;  // R after B within a pair
  if (chunk == 0)
    return 2 * pair + rb;
  if (chunk == 2)
    return 2 * (pair - 4) + rb;
  return pair < 4 ? 2 * (pair - 2) + rb : 12 + 2 * (pair - 4) + rb;
}

GroupMasks make_group_masks(int y_offset) {
  GroupMasks m;
  for (int chunk = 0; chunk < 3; ++chunk)
    for (int j = 0; j < 16; ++j) {
      const int i = 16 * chunk + j, pixel = i / 3, channel = i % 3, pair = pixel / 2;
      m.luma[chunk][j] = static_cast<int8_t>(4 * pair + y_offset + 2 * (pixel % 2) - 8 * chunk);
      m.term[chunk][j] = static_cast<int8_t>(term_index(chunk, pair, channel));
    }
  return m;
}

// Made once per byte order: the kernels run once per stored row, and for the
// narrow rows of a HiRes matrix making them each time cost a tenth of the
// decode.
const GroupMasks &group_masks(bool uyvy) {
  static const GroupMasks masks[2] = {make_group_masks(0), make_group_masks(1)};
  return masks[uyvy ? 1 : 0];
}

// ------------------------------------------------------- SSSE3 decoding

#define SSSE3_FN __attribute__((target("ssse3"), always_inline)) inline

struct Consts128 {
  __m128i chroma_mask;  // UYVY: none (a shift does it); YUYV: the high bytes
  bool uyvy;
  __m128i rb_mul, round7, g_scale, g_mul, g_add;
  __m128i luma[3], term[3];
};

SSSE3_FN Consts128 consts128(bool uyvy) {
  Consts128 k;
  k.uyvy = uyvy;
  k.chroma_mask = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  k.rb_mul = _mm_set1_epi32(word_pair(B_MUL, R_MUL));
  k.round7 = _mm_set1_epi16(ROUND_TO_7);
  k.g_scale = _mm_set1_epi32(word_pair(G_CB_SCALE, G_CR_SCALE));
  k.g_mul = _mm_set1_epi32(word_pair(G_CB_MUL, G_CR_MUL));
  k.g_add = _mm_set1_epi32(G_ADD);
  const GroupMasks &m = group_masks(uyvy);
  for (int t = 0; t < 3; ++t) {
    k.luma[t] = _mm_load_si128(reinterpret_cast<const __m128i *>(m.luma[t]));
    k.term[t] = _mm_load_si128(reinterpret_cast<const __m128i *>(m.term[t]));
  }
  return k;
}

// 4 pairs: the words B, R per pair, and G per pair as 32 bits.
SSSE3_FN void terms128(const Consts128 &k, __m128i stored, __m128i *rb, __m128i *g) {
  const __m128i chroma =
      k.uyvy ? _mm_slli_epi16(stored, 8) : _mm_and_si128(stored, k.chroma_mask);
  *rb = _mm_mulhrs_epi16(_mm_mulhrs_epi16(chroma, k.rb_mul), k.round7);
  const __m128i scaled = _mm_mulhi_epi16(chroma, k.g_scale);
  *g = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(scaled, k.g_mul), k.g_add), G_SHIFT);
}

SSSE3_FN __m128i chunk128(__m128i luma, __m128i p, __m128i n) {
  return _mm_subs_epu8(_mm_adds_epu8(luma, p), n);
}

// 32 stored bytes to 16 pixels of 3 bytes.
SSSE3_FN void group128(const Consts128 &k, const uint8_t *src, uint8_t *dst) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 8));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
  __m128i rb_a, g_a, rb_b, g_b;
  terms128(k, a, &rb_a, &g_a);
  terms128(k, b, &rb_b, &g_b);
  const __m128i g = _mm_packs_epi32(g_a, g_b);
  const __m128i zero = _mm_setzero_si128();
  const __m128i neg_g = _mm_sub_epi16(zero, g);
  const __m128i p_a = _mm_packus_epi16(rb_a, g), p_z = _mm_packus_epi16(rb_b, g);
  const __m128i n_a = _mm_packus_epi16(_mm_sub_epi16(zero, rb_a), neg_g);
  const __m128i n_z = _mm_packus_epi16(_mm_sub_epi16(zero, rb_b), neg_g);
  const __m128i p_m = _mm_alignr_epi8(p_z, p_a, 4), n_m = _mm_alignr_epi8(n_z, n_a, 4);

  const __m128i out0 = chunk128(_mm_shuffle_epi8(a, k.luma[0]),
                                   _mm_shuffle_epi8(p_a, k.term[0]),
                                   _mm_shuffle_epi8(n_a, k.term[0]));
  const __m128i out1 = chunk128(_mm_shuffle_epi8(c, k.luma[1]),
                                   _mm_shuffle_epi8(p_m, k.term[1]),
                                   _mm_shuffle_epi8(n_m, k.term[1]));
  const __m128i out2 = chunk128(_mm_shuffle_epi8(b, k.luma[2]),
                                   _mm_shuffle_epi8(p_z, k.term[2]),
                                   _mm_shuffle_epi8(n_z, k.term[2]));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), out0);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), out1);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 32), out2);
}

// Whole groups of 16 pixels at a stride of 3.
__attribute__((target("ssse3"))) int32_t unpack_steps_ssse3(uint8_t *rgb, const uint8_t *raw,
                                                             int32_t count, ByteOrder order) {
  constexpr int32_t STEP = 16;
  const Consts128 k = consts128(order == ByteOrder::UYVY);
  int32_t done = 0;
  for (; count - done >= STEP; done += STEP)
    group128(k, raw + 2 * int64_t{done}, rgb + 3 * int64_t{done});
  return done;
}

// -------------------------------------------------------- AVX2 decoding

#define AVX2_FN __attribute__((target("avx2"), always_inline)) inline

struct Avx2Consts {
  __m256i chroma_mask;
  bool uyvy;
  __m256i rb_mul, round7, g_scale, g_mul, g_add;
  __m256i luma[3], term[3];
};

AVX2_FN __m256i both_lanes(const void *p) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i *>(p)));
}

AVX2_FN Avx2Consts avx2_consts(bool uyvy) {
  Avx2Consts k;
  k.uyvy = uyvy;
  k.chroma_mask = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  k.rb_mul = _mm256_set1_epi32(word_pair(B_MUL, R_MUL));
  k.round7 = _mm256_set1_epi16(ROUND_TO_7);
  k.g_scale = _mm256_set1_epi32(word_pair(G_CB_SCALE, G_CR_SCALE));
  k.g_mul = _mm256_set1_epi32(word_pair(G_CB_MUL, G_CR_MUL));
  k.g_add = _mm256_set1_epi32(G_ADD);
  const GroupMasks &m = group_masks(uyvy);
  for (int t = 0; t < 3; ++t) {
    k.luma[t] = both_lanes(m.luma[t]);
    k.term[t] = both_lanes(m.term[t]);
  }
  return k;
}

AVX2_FN void avx2_terms(const Avx2Consts &k, __m256i stored, __m256i *rb, __m256i *g) {
  const __m256i chroma =
      k.uyvy ? _mm256_slli_epi16(stored, 8) : _mm256_and_si256(stored, k.chroma_mask);
  *rb = _mm256_mulhrs_epi16(_mm256_mulhrs_epi16(chroma, k.rb_mul), k.round7);
  const __m256i scaled = _mm256_mulhi_epi16(chroma, k.g_scale);
  *g = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(scaled, k.g_mul), k.g_add),
                         G_SHIFT);
}

AVX2_FN __m256i avx2_chunk(__m256i luma, __m256i p, __m256i n) {
  return _mm256_subs_epu8(_mm256_adds_epu8(luma, p), n);
}

AVX2_FN __m256i load_two(const uint8_t *low, const uint8_t *high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

// 64 stored bytes to 32 pixels of 3 bytes: the low lane does the first
// group, the high lane the second.
AVX2_FN void avx2_groups(const Avx2Consts &k, const uint8_t *src, uint8_t *dst) {
  const __m256i a = load_two(src, src + 32);
  const __m256i c = load_two(src + 8, src + 40);
  const __m256i b = load_two(src + 16, src + 48);
  __m256i rb_a, g_a, rb_b, g_b;
  avx2_terms(k, a, &rb_a, &g_a);
  avx2_terms(k, b, &rb_b, &g_b);
  const __m256i g = _mm256_packs_epi32(g_a, g_b);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i neg_g = _mm256_sub_epi16(zero, g);
  const __m256i p_a = _mm256_packus_epi16(rb_a, g), p_z = _mm256_packus_epi16(rb_b, g);
  const __m256i n_a = _mm256_packus_epi16(_mm256_sub_epi16(zero, rb_a), neg_g);
  const __m256i n_z = _mm256_packus_epi16(_mm256_sub_epi16(zero, rb_b), neg_g);
  const __m256i p_m = _mm256_alignr_epi8(p_z, p_a, 4), n_m = _mm256_alignr_epi8(n_z, n_a, 4);

  const __m256i out0 = avx2_chunk(_mm256_shuffle_epi8(a, k.luma[0]),
                                  _mm256_shuffle_epi8(p_a, k.term[0]),
                                  _mm256_shuffle_epi8(n_a, k.term[0]));
  const __m256i out1 = avx2_chunk(_mm256_shuffle_epi8(c, k.luma[1]),
                                  _mm256_shuffle_epi8(p_m, k.term[1]),
                                  _mm256_shuffle_epi8(n_m, k.term[1]));
  const __m256i out2 = avx2_chunk(_mm256_shuffle_epi8(b, k.luma[2]),
                                  _mm256_shuffle_epi8(p_z, k.term[2]),
                                  _mm256_shuffle_epi8(n_z, k.term[2]));
  // Group 0 is the low lanes of out0..2, group 1 the high ones. (Stores of
  // halves: a cross-lane permute costs more than a store on some cores.)
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(out0));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), _mm256_castsi256_si128(out1));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 32), _mm256_castsi256_si128(out2));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 48), _mm256_extracti128_si256(out0, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 64), _mm256_extracti128_si256(out1, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 80), _mm256_extracti128_si256(out2, 1));
}

// ------------------------------------------------------- SSSE3 encoding
//
// 16 pixels of 3 bytes to 32 stored bytes. The 10^6 weights of luma are
// multiples of 1000 and those of chroma multiples of 16, so every sum is
// exact in 32 bits from two pmaddwd of words (R, G) and (B, 0):
//   Y  = floor((299 R + 587 G + 114 B + 500) / 1000)
//      = ((that numerator >> 3) * 33555) >> 22, exact below 59074;
//   Cb = floor((S + 31249 + [S >= 0]) / 62500), S = -10546 R - 20704 G
//        + 31250 B (a sixteenth of the sum), which is the nearest integer
//        with halves away from zero; likewise Cr with S = 31250 R
//        - 26168 G - 5082 B. With 128 × 62500 added the numerator is
//        positive and below 2^24, where X / 62500 = (X * 17592187) >> 40.
// The signed 16-to-8-bit pack clamps chroma +128 (from +127.5) to 127.

constexpr int32_t PACK_CHROMA_BIAS = 31249 + 128 * 62500;
constexpr uint32_t PACK_CHROMA_MUL = 17592187;
constexpr int PACK_CHROMA_SHIFT = 40;

struct PackConsts {
  __m128i rg_words[4], b_words[4];
  __m128i y_rg, y_b, y_add, y_mul;
  __m128i cb_rg, cb_b, cr_rg, cr_b, chroma_bias, chroma_mul, high_dwords, w128, cbcr;
  bool uyvy;
};

// Pixel groups of 4 read from 16 bytes at 0, 12, 24 and 32.
constexpr int kPackLoad[4] = {0, 12, 24, 32};

SSSE3_FN PackConsts pack_consts(bool uyvy) {
  PackConsts k;
  k.uyvy = uyvy;
  for (int g = 0; g < 4; ++g) {
    alignas(16) int8_t rg[16], b[16];
    for (int j = 0; j < 4; ++j) {
      const int o = 3 * (4 * g + j) - kPackLoad[g];
      const int8_t w[4] = {static_cast<int8_t>(o), -1, static_cast<int8_t>(o + 1), -1};
      const int8_t v[4] = {static_cast<int8_t>(o + 2), -1, -1, -1};
      std::memcpy(rg + 4 * j, w, 4);
      std::memcpy(b + 4 * j, v, 4);
    }
    k.rg_words[g] = _mm_load_si128(reinterpret_cast<const __m128i *>(rg));
    k.b_words[g] = _mm_load_si128(reinterpret_cast<const __m128i *>(b));
  }
  k.y_rg = _mm_set1_epi32(word_pair(299, 587));
  k.y_b = _mm_set1_epi32(word_pair(114, 0));
  k.y_add = _mm_set1_epi32(500);
  k.y_mul = _mm_set1_epi16(static_cast<int16_t>(33555));
  k.cb_rg = _mm_set1_epi32(word_pair(-10546, -20704));
  k.cb_b = _mm_set1_epi32(word_pair(31250, 0));
  k.cr_rg = _mm_set1_epi32(word_pair(31250, -26168));
  k.cr_b = _mm_set1_epi32(word_pair(-5082, 0));
  k.chroma_bias = _mm_set1_epi32(PACK_CHROMA_BIAS);
  k.chroma_mul = _mm_set1_epi32(static_cast<int32_t>(PACK_CHROMA_MUL));
  k.high_dwords = _mm_set_epi32(-1, 0, -1, 0);
  k.w128 = _mm_set1_epi16(128);
  k.cbcr = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  return k;
}

// floor((sum + 31249 + [sum >= 0]) / 62500) + 128 for 4 chroma sums.
SSSE3_FN __m128i pack_chroma(const PackConsts &k, __m128i sum) {
  const __m128i non_negative = _mm_cmpgt_epi32(sum, _mm_set1_epi32(-1));
  const __m128i x = _mm_sub_epi32(_mm_add_epi32(sum, k.chroma_bias), non_negative);
  const __m128i even = _mm_mul_epu32(x, k.chroma_mul);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), k.chroma_mul);
  return _mm_or_si128(_mm_srli_epi64(even, PACK_CHROMA_SHIFT),
                      _mm_and_si128(_mm_srli_epi32(odd, PACK_CHROMA_SHIFT - 32), k.high_dwords));
}

SSSE3_FN __m128i even_dwords(__m128i a, __m128i b) {
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

SSSE3_FN void pack_group(const PackConsts &k, const uint8_t *src, uint8_t *dst) {
  __m128i rg[4], b[4], y32[4];
  for (int g = 0; g < 4; ++g) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + kPackLoad[g]));
    rg[g] = _mm_shuffle_epi8(bytes, k.rg_words[g]);
    b[g] = _mm_shuffle_epi8(bytes, k.b_words[g]);
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rg[g], k.y_rg),
                                                    _mm_madd_epi16(b[g], k.y_b)),
                                      k.y_add);
    y32[g] = _mm_srli_epi32(sum, 3);
  }
  const __m128i y_low =
      _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(y32[0], y32[1]), k.y_mul), 6);
  const __m128i y_high =
      _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(y32[2], y32[3]), k.y_mul), 6);
  const __m128i luma = _mm_packus_epi16(y_low, y_high);

  // The left pixel of each pair gives the pair's chroma.
  const __m128i rg_low = even_dwords(rg[0], rg[1]), rg_high = even_dwords(rg[2], rg[3]);
  const __m128i b_low = even_dwords(b[0], b[1]), b_high = even_dwords(b[2], b[3]);
  const __m128i cb_low = pack_chroma(
      k, _mm_add_epi32(_mm_madd_epi16(rg_low, k.cb_rg), _mm_madd_epi16(b_low, k.cb_b)));
  const __m128i cb_high = pack_chroma(
      k, _mm_add_epi32(_mm_madd_epi16(rg_high, k.cb_rg), _mm_madd_epi16(b_high, k.cb_b)));
  const __m128i cr_low = pack_chroma(
      k, _mm_add_epi32(_mm_madd_epi16(rg_low, k.cr_rg), _mm_madd_epi16(b_low, k.cr_b)));
  const __m128i cr_high = pack_chroma(
      k, _mm_add_epi32(_mm_madd_epi16(rg_high, k.cr_rg), _mm_madd_epi16(b_high, k.cr_b)));
  const __m128i cb = _mm_sub_epi16(_mm_packs_epi32(cb_low, cb_high), k.w128);
  const __m128i cr = _mm_sub_epi16(_mm_packs_epi32(cr_low, cr_high), k.w128);
  const __m128i cbcr = _mm_shuffle_epi8(_mm_packs_epi16(cb, cr), k.cbcr);

  const __m128i out0 = k.uyvy ? _mm_unpacklo_epi8(cbcr, luma) : _mm_unpacklo_epi8(luma, cbcr);
  const __m128i out1 = k.uyvy ? _mm_unpackhi_epi8(cbcr, luma) : _mm_unpackhi_epi8(luma, cbcr);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), out0);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), out1);
}

// Whole steps of 32 pixels, then one group of 16 in one lane's worth of
// work, at a stride of 3.
__attribute__((target("avx2"))) int32_t unpack_steps_avx2(uint8_t *rgb, const uint8_t *raw,
                                                           int32_t count, ByteOrder order) {
  constexpr int32_t STEP = 32;
  const bool uyvy = order == ByteOrder::UYVY;
  const Avx2Consts k = avx2_consts(uyvy);
  int32_t done = 0;
  for (; count - done >= STEP; done += STEP)
    avx2_groups(k, raw + 2 * int64_t{done}, rgb + 3 * int64_t{done});
  if (count - done >= 16) {
    group128(consts128(uyvy), raw + 2 * int64_t{done}, rgb + 3 * int64_t{done});
    done += 16;
  }
  return done;
}

// Whole groups of 16 pixels at a stride of 3.
__attribute__((target("ssse3"))) int32_t pack_steps_ssse3(uint8_t *raw, const uint8_t *rgb,
                                                           int32_t count, ByteOrder order) {
  constexpr int32_t STEP = 16;
  const PackConsts k = pack_consts(order == ByteOrder::UYVY);
  int32_t done = 0;
  for (; count - done >= STEP; done += STEP)
    pack_group(k, rgb + 3 * int64_t{done}, raw + 2 * int64_t{done});
  return done;
}

}  // namespace

void unpack_row_ssse3(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                      ByteOrder order) {
  unpack_row_any(unpack_steps_ssse3, rgb, raw, count, stride, order);
}

void unpack_row_avx2(uint8_t *rgb, const uint8_t *raw, int32_t count, int32_t stride,
                     ByteOrder order) {
  unpack_row_any(unpack_steps_avx2, rgb, raw, count, stride, order);
}

void pack_row_ssse3(uint8_t *raw, const uint8_t *rgb, int32_t count, int32_t stride,
                    ByteOrder order) {
  pack_row_any(pack_steps_ssse3, raw, rgb, count, stride, order);
}

}  // namespace rawyuv

#endif  // ROW_CODEC_X86
