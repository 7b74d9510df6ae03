// Every row codec kernel, each called directly, against the per-pixel
// conversion: exhaustively over all samples, and against the reference
// kernel on random rows of every short count, both byte orders, both
// strides, unaligned buffers and rows that end at an inaccessible page.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/format/layout.h"
#include "core/pixels/pixel_convert.h"
#include "core/pixels/row_codec.h"
#include "core/pixels/row_reference.h"
#include "core/pixels/row_x86.h"
#include "support/guard_page.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::BytesBeforeGuardPage;


// The kernels under test: every optimized one this processor runs, the
// reference and the public entry.
std::vector<UnpackRowKernel> all_unpack_kernels() {
  // The reference and the public entry are added here and not in unpack_row_kernels(), so tests
  // that compare against the reference can take the shorter list.
  std::vector<UnpackRowKernel> kernels = unpack_row_kernels();
  kernels.push_back({"reference", unpack_row_reference});
  kernels.push_back({"unpack_row", unpack_row});
  return kernels;
}

std::vector<PackRowKernel> all_pack_kernels() {
  std::vector<PackRowKernel> kernels = pack_row_kernels();
  kernels.push_back({"reference", pack_row_reference});
  kernels.push_back({"pack_row", pack_row});
  return kernels;
}

// Fill value for destination bytes that a kernel must leave alone. It is neither 0x00 nor 0xFF, so
// a kernel that clears the fourth byte or makes it opaque is noticed.
constexpr uint8_t ALPHA = 0xA7;

// Keeps the order of the list, so comparing the result checks the ranking of the kernels as well
// as which ones are present.
template <class Kernel>
std::vector<std::string> names_of(const std::vector<Kernel> &kernels) {
  std::vector<std::string> names;
  for (const Kernel &k : kernels)
    names.push_back(k.name);
  return names;
}

// Which kernels each kind of processor runs, slowest first: the last is
// the one unpack_row and pack_row call.
struct KernelChoice {
  const char *what;
  CpuKind cpu;
  std::vector<std::string> unpack, pack;
};
// Packing has no avx2 kernel in any row, so ssse3 stays its last choice even with AVX2. Where
// 256-bit operations are split, avx2 is still listed for unpacking but ranks below ssse3.
const KernelChoice kKernelChoices[] = {
#if ROW_CODEC_X86
    {"no vector extension", {false, false, false}, {"portable"}, {"portable"}},
    {"SSSE3", {true, false, false}, {"portable", "ssse3"}, {"portable", "ssse3"}},
    {"SSSE3 and AVX2", {true, true, false}, {"portable", "ssse3", "avx2"}, {"portable", "ssse3"}},
    {"AVX2 in two 128-bit halves", {true, true, true}, {"portable", "avx2", "ssse3"},
     {"portable", "ssse3"}},
#else
    {"any processor", {false, false, false}, {"portable"}, {"portable"}},
#endif
};

// The processor kind is passed in, so the choices for all the kinds in the table are checked on
// any one machine. Only names are compared and no kernel is called, so no unsupported instruction
// can run.
TEST(RowCodecKernels, EachKindOfProcessorRunsItsKernelsFastestLast) {
  for (const KernelChoice &c : kKernelChoices) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(names_of(unpack_row_kernels(c.cpu)), c.unpack);
    EXPECT_EQ(names_of(pack_row_kernels(c.cpu)), c.pack);
  }
}

// This processor is taken for what it is, and the row codec calls the
// kernel that the table above names for its kind.
TEST(RowCodecKernels, ThisProcessorRunsTheKernelItsKindPrefers) {
  const CpuKind cpu = this_cpu_kind();
#if ROW_CODEC_X86
  // The compiler's own processor detection serves as the independent second opinion on
  // this_cpu_kind(). It returns an int that is merely nonzero on a match, hence the comparison
  // with 0.
  EXPECT_EQ(cpu.ssse3, __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(cpu.avx2, __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(cpu.splits_256_bit_operations, __builtin_cpu_is("znver1") != 0);
#endif
  const KernelChoice *choice = nullptr;
  for (const KernelChoice &c : kKernelChoices)
    if (c.cpu.ssse3 == cpu.ssse3 && c.cpu.avx2 == cpu.avx2 &&
        c.cpu.splits_256_bit_operations == cpu.splits_256_bit_operations)
      choice = &c;
  // This has to be an ASSERT: choice is dereferenced below, and a combination of flags without a
  // row in the table leaves it null.
  ASSERT_NE(choice, nullptr) << "a kind of processor the table does not hold";
  const std::vector<UnpackRowKernel> unpack = unpack_row_kernels();
  const std::vector<PackRowKernel> pack = pack_row_kernels();
  EXPECT_EQ(names_of(unpack), choice->unpack);
  EXPECT_EQ(names_of(pack), choice->pack);
  // The table holds only names, so the function pointer is looked up by the last name in the row.
  // If that name were absent the loop would check nothing, but the name comparison above would
  // already have failed.
  for (const UnpackRowKernel &k : unpack) {
    if (k.name == choice->unpack.back()) {
      EXPECT_EQ(preferred_unpack_row_kernel(), k.fn) << "unpack_row calls another kernel";
    }
  }
  for (const PackRowKernel &k : pack) {
    if (k.name == choice->pack.back()) {
      EXPECT_EQ(preferred_pack_row_kernel(), k.fn) << "pack_row calls another kernel";
    }
  }
}

// All 2^24 (Y, Cb, Cr): per Cb one run of 256 × 256 pixels, Cr changing
// every 256 pixels and Y running 0..255 within them. UYVY is checked at
// stride 3, YUYV at stride 4 (with every fourth byte left alone).
TEST(UnpackRowKernels, EverySampleTripleMatchesYcbcrToRgb) {
  // An even count, so the run consists of whole pairs and no pixel lacks its Cr.
  constexpr int32_t PIXELS = 256 * 256;
  const struct {
    ByteOrder order;
    int32_t stride;
  } layouts[] = {{ByteOrder::UYVY, 3}, {ByteOrder::YUYV, 4}};
  const std::vector<UnpackRowKernel> kernels = all_unpack_kernels();

  Bytes src(2 * PIXELS), want, got;
  for (const auto &layout : layouts) {
    const ByteOrder order = layout.order;
    const PairOffsets o = pair_offsets(order);
    const int32_t stride = layout.stride;
    // The conversion below is relied on to fill three bytes per pixel, so at stride 4 the fourth
    // keeps ALPHA in the expected row and a kernel that writes it differs.
    want.assign(size_t{PIXELS} * size_t(stride), ALPHA);
    got.resize(want.size());
    // A kernel is dropped after its first mismatch in a layout, otherwise one defect could be
    // reported for up to 256 values of Cb.
    std::vector<bool> failed(kernels.size(), false);
    for (int cb = 0; cb < 256; ++cb) {
      for (int j = 0; j < PIXELS; ++j) {
        // Two pixels share four stored bytes: pixel 5 belongs to the pair at byte 8 and puts its Y
        // two bytes after that of pixel 4. Both write the same chroma, because Cr changes only at
        // multiples of 256, which are even.
        uint8_t *pair = &src[4 * (j / 2)];
        const uint8_t y = static_cast<uint8_t>(j % 256);
        const uint8_t cr = static_cast<uint8_t>(j / 256);
        pair[o.y + 2 * (j % 2)] = y;
        pair[o.u] = static_cast<uint8_t>(cb);
        pair[o.v] = cr;
        ycbcr_to_rgb(&y, &pair[o.u], &cr, &want[size_t(stride) * j]);
      }
      for (size_t i = 0; i < kernels.size(); ++i) {
        if (failed[i])
          continue;
        // Refilled for each kernel, so that correct bytes left by the previous one cannot hide
        // bytes this one fails to write.
        std::fill(got.begin(), got.end(), ALPHA);
        kernels[i].fn(got.data(), src.data(), PIXELS, stride, order);
        if (got == want)
          continue;
        failed[i] = true;
        size_t b = 0;
        // Needs no bound: the vectors have equal sizes and were just found to differ.
        while (got[b] == want[b])
          ++b;
        // Turns the byte position back into the sample: at stride 4, byte 1030 is byte 2 of pixel
        // 257, which has Y 1 and Cr 1.
        const int j = static_cast<int>(b / stride);
        ADD_FAILURE() << kernels[i].name << ", stride " << stride << ": Y " << j % 256
                      << " Cb " << cb << " Cr " << j / 256 << ", byte " << b % stride
                      << " is " << int{got[b]} << ", want " << int{want[b]};
      }
    }
  }
}

// All 2^24 (R, G, B) as the left pixel of a pair, whose chroma the pair
// carries, and as the right pixel, which gives only its luma.
TEST(PackRowKernels, EveryColourMatchesRgbToYcbcr) {
  constexpr int32_t PAIRS = 256 * 256;
  const std::vector<PackRowKernel> kernels = all_pack_kernels();
  const ByteOrder order = ByteOrder::UYVY;
  const PairOffsets o = pair_offsets(order);
  Bytes rgb(size_t{6} * PAIRS), want(size_t{4} * PAIRS), got(want.size());
  std::vector<bool> failed(kernels.size(), false);
  // Receive the chroma of the right pixel, which the stored pair has no room for.
  uint8_t unused_cb, unused_cr;
  for (int r = 0; r < 256; ++r) {
    for (int k = 0; k < PAIRS; ++k) {
      uint8_t *left = &rgb[6 * k];
      left[0] = static_cast<uint8_t>(r);
      left[1] = static_cast<uint8_t>(k / 256);
      left[2] = static_cast<uint8_t>(k % 256);
      // The right pixel runs through the colours in another order.
      left[3] = static_cast<uint8_t>(k % 256);
      // The right pixel is the left one rotated, so it also covers all colours over the whole
      // test: r = 1 and k = 515 give left (1, 2, 3) and right (3, 1, 2). Differing neighbours
      // expose a kernel that takes chroma from the wrong pixel.
      left[4] = static_cast<uint8_t>(r);
      left[5] = static_cast<uint8_t>(k / 256);
      uint8_t *pair = &want[4 * k];
      rgb_to_ycbcr(left, pair + o.y, pair + o.u, pair + o.v);
      rgb_to_ycbcr(left + 3, pair + o.y + 2, &unused_cb, &unused_cr);
    }
    for (size_t i = 0; i < kernels.size(); ++i) {
      if (failed[i])
        continue;
      std::fill(got.begin(), got.end(), 0x5A);
      kernels[i].fn(got.data(), rgb.data(), 2 * PAIRS, 3, order);
      if (got == want)
        continue;
      failed[i] = true;
      size_t b = 0;
      while (got[b] == want[b])
        ++b;
      // A pair is 4 stored bytes but 6 bytes of RGB, so a mismatch at stored byte 9 belongs to
      // pair 2, whose pixels start at RGB byte 12.
      const uint8_t *pixels = &rgb[6 * (b / 4)];
      ADD_FAILURE() << kernels[i].name << ": pair of " << int{pixels[0]} << "," << int{pixels[1]}
                    << "," << int{pixels[2]} << " and " << int{pixels[3]} << ","
                    << int{pixels[4]} << "," << int{pixels[5]} << ", stored byte " << b % 4
                    << " is " << int{got[b]} << ", want " << int{want[b]};
    }
  }
}

// Counts 0..70 (every tail length of the wide kernels, odd and even) and a
// few long rows.
std::vector<int32_t> test_counts() {
  std::vector<int32_t> counts;
  for (int32_t n = 0; n <= 70; ++n)
    counts.push_back(n);
  // The triples around 96 and 256 lie just below, on and just above a multiple of 32, and 1919 and
  // 3841 give long rows an odd end.
  for (int32_t n : {95, 96, 97, 255, 256, 257, 1919, 1920, 3841})
    counts.push_back(n);
  return counts;
}

// Longer than one 32-byte vector, so a whole such store that starts right at the end of the row
// still lands in checked memory.
constexpr size_t GUARD = 40;  // bytes after the destination that must stay

std::string where(const char *kernel, ByteOrder order, int32_t stride, int32_t count,
                  size_t src_shift, size_t dst_shift) {
  return std::string(kernel) + (order == ByteOrder::YUYV ? " YUYV" : " UYVY") + " stride " +
         std::to_string(stride) + " count " + std::to_string(count) + " src+" +
         std::to_string(src_shift) + " dst+" + std::to_string(dst_shift);
}

TEST(UnpackRowKernels, RandomRowsMatchTheReferenceAndStayWithinTheirBuffers) {
  // The fixed seed makes a failing row come back on the next run with the same standard library.
  std::mt19937 rng(422);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::vector<UnpackRowKernel> kernels = unpack_row_kernels();
  ASSERT_FALSE(kernels.empty());
  for (const ByteOrder order : {ByteOrder::UYVY, ByteOrder::YUYV}) {
    for (const int32_t stride : {3, 4}) {
      for (const int32_t count : test_counts()) {
        // Stored rows take 2 bytes per pixel even for odd counts: 3 pixels are 6 bytes, a pair and
        // a half pair.
        const size_t src_bytes = 2 * size_t(count), dst_bytes = size_t(stride) * count;
        Bytes row(src_bytes);
        for (uint8_t &b : row)
          b = static_cast<uint8_t>(byte(rng));
        Bytes want(dst_bytes + GUARD, ALPHA);
        unpack_row_reference(want.data(), row.data(), count, stride, order);
        // The fourth byte of each pixel and the bytes after the row stay.
        for (size_t b = 0; b < want.size(); ++b)
          if ((stride == 4 && b % 4 == 3) || b >= dst_bytes) {
            // Establishes that the expected row itself keeps these bytes. Only then does equality
            // with it below prove that a kernel left them alone too.
            ASSERT_EQ(want[b], ALPHA) << "reference, byte " << b;
          }

        for (const UnpackRowKernel &kernel : kernels) {
          // Source ending at an inaccessible page.
          {
            SCOPED_TRACE(where(kernel.name, order, stride, count, 0, 0));
            // Reading even one byte beyond the source faults here, which comparing the output
            // could not reveal.
            BytesBeforeGuardPage src(src_bytes);
            std::copy(row.begin(), row.end(), src.data());
            Bytes got(dst_bytes + GUARD, ALPHA);
            kernel.fn(got.data(), src.data(), count, stride, order);
            EXPECT_EQ(got, want);
          }
          // Unaligned source and destination.
          for (const size_t shift : {size_t{1}, size_t{3}, size_t{13}}) {
            // The shifts 1, 3 and 13 give destination shifts 7, 21 and 27, so source and
            // destination are offset differently and a kernel cannot rely on aligning both at
            // once.
            const size_t src_shift = shift, dst_shift = (shift * 7) % 32;
            SCOPED_TRACE(where(kernel.name, order, stride, count, src_shift, dst_shift));
            Bytes src(src_shift + src_bytes);
            std::copy(row.begin(), row.end(), src.data() + src_shift);
            Bytes got(dst_shift + dst_bytes + GUARD, ALPHA);
            kernel.fn(got.data() + dst_shift, src.data() + src_shift, count, stride, order);
            EXPECT_EQ(Bytes(got.begin() + dst_shift, got.end()), want);
            // The bytes before the destination are checked separately, since the comparison above
            // starts at the shifted position.
            EXPECT_EQ(Bytes(got.begin(), got.begin() + dst_shift), Bytes(dst_shift, ALPHA));
          }
        }
      }
    }
  }
}

TEST(PackRowKernels, RandomRowsMatchTheReferenceAndStayWithinTheirBuffers) {
  std::mt19937 rng(4221);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::vector<PackRowKernel> kernels = pack_row_kernels();
  ASSERT_FALSE(kernels.empty());
  // The counterpart of ALPHA for stored rows, used for the guard bytes and to prefill the
  // destinations.
  constexpr uint8_t UNTOUCHED = 0x5A;
  for (const ByteOrder order : {ByteOrder::UYVY, ByteOrder::YUYV}) {
    for (const int32_t stride : {3, 4}) {
      for (const int32_t count : test_counts()) {
        const size_t src_bytes = size_t(stride) * count, dst_bytes = 2 * size_t(count);
        Bytes pixels(src_bytes);
        for (uint8_t &b : pixels)
          b = static_cast<uint8_t>(byte(rng));
        Bytes want(dst_bytes + GUARD, UNTOUCHED);
        pack_row_reference(want.data(), pixels.data(), count, stride, order);

        for (const PackRowKernel &kernel : kernels) {
          {
            SCOPED_TRACE(where(kernel.name, order, stride, count, 0, 0));
            BytesBeforeGuardPage src(src_bytes);
            std::copy(pixels.begin(), pixels.end(), src.data());
            Bytes got(dst_bytes + GUARD, UNTOUCHED);
            kernel.fn(got.data(), src.data(), count, stride, order);
            EXPECT_EQ(got, want);
            // Nothing past the stored row either.
            BytesBeforeGuardPage dst(dst_bytes);
            // The page after this destination is inaccessible, so a store that overruns the row
            // faults however far it reaches, while the guard bytes above only notice changes
            // within their 40 bytes.
            std::fill_n(dst.data(), dst_bytes, UNTOUCHED);
            kernel.fn(dst.data(), pixels.data(), count, stride, order);
            // Leaves the guard bytes out of the expected row, because this buffer ends with the
            // row.
            EXPECT_EQ(dst.contents(), Bytes(want.begin(), want.begin() + dst_bytes));
          }
          for (const size_t shift : {size_t{1}, size_t{3}, size_t{13}}) {
            const size_t src_shift = shift, dst_shift = (shift * 7) % 32;
            SCOPED_TRACE(where(kernel.name, order, stride, count, src_shift, dst_shift));
            Bytes src(src_shift + src_bytes);
            std::copy(pixels.begin(), pixels.end(), src.data() + src_shift);
            Bytes got(dst_shift + dst_bytes + GUARD, UNTOUCHED);
            kernel.fn(got.data() + dst_shift, src.data() + src_shift, count, stride, order);
            EXPECT_EQ(Bytes(got.begin() + dst_shift, got.end()), want);
            EXPECT_EQ(Bytes(got.begin(), got.begin() + dst_shift), Bytes(dst_shift, UNTOUCHED));
          }
        }
      }
    }
  }
}

// Rows of several stored rows run together, as the parallel decoder hands
// them over, convert like row by row in every kernel.
TEST(UnpackRowKernels, ConsecutiveEvenRowsConvertAsOneRun) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  // The width must be even: after an odd row the half pair would shift the pairing of what
  // follows. As 38 is not a multiple of 4, row borders also fall inside the blocks of a vector
  // kernel.
  constexpr int32_t WIDTH = 38, ROWS = 5;
  Bytes rows(2 * WIDTH * ROWS);
  for (uint8_t &b : rows)
    b = static_cast<uint8_t>(byte(rng));
  const ByteOrder order = ByteOrder::UYVY;
  for (const UnpackRowKernel &kernel : all_unpack_kernels()) {
    SCOPED_TRACE(kernel.name);
    Bytes run(3 * WIDTH * ROWS, 0), one_by_one(run.size(), 0);
    kernel.fn(run.data(), rows.data(), WIDTH * ROWS, 3, order);
    // The expected pixels come from the reference called once per row: row 2 starts at stored byte
    // 152 and at RGB byte 228.
    for (int32_t r = 0; r < ROWS; ++r)
      unpack_row_reference(one_by_one.data() + 3 * WIDTH * r, rows.data() + 2 * WIDTH * r,
                           WIDTH, 3, order);
    EXPECT_EQ(run, one_by_one);
  }
}

TEST(RowCodecKernels, NegativeCountsConvertNothing) {
  const ByteOrder order = ByteOrder::UYVY;
  const Bytes src(256, 0x33);
  // Odd and even values reach both the half-pair handling and the block loops. The minimum is
  // included because negating it, or multiplying it by the stride, overflows int32_t.
  for (const int32_t count : {-1, -2, -17, -32, std::numeric_limits<int32_t>::min()}) {
    for (const UnpackRowKernel &kernel : all_unpack_kernels()) {
      Bytes dst(256, ALPHA);
      kernel.fn(dst.data(), src.data(), count, 3, order);
      EXPECT_EQ(dst, Bytes(256, ALPHA)) << kernel.name << " count " << count;
    }
    for (const PackRowKernel &kernel : all_pack_kernels()) {
      Bytes dst(256, ALPHA);
      kernel.fn(dst.data(), src.data(), count, 3, order);
      EXPECT_EQ(dst, Bytes(256, ALPHA)) << kernel.name << " count " << count;
    }
  }
}

}  // namespace
