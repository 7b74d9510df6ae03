// The planar split: the reference kernel against bytes worked out by hand,
// and every optimized kernel against the reference on random rows of
// every short count and a long odd one, both byte orders, unaligned
// buffers and buffers that end at an inaccessible page.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pixels/planar_row.h"
#include "support/guard_page.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::BytesBeforeGuardPage;

struct Planes {
  Bytes y, cb, cr;
};

// `raw` must hold at least 2 * count bytes. The chroma planes round up, so an odd count keeps a
// place for its half pair: count 5 gives 5 luma bytes and 3 of each chroma.
Planes split_with(SplitRowFn kernel, const Bytes &raw, int32_t count, ByteOrder order) {
  Planes p{Bytes(count), Bytes((count + 1) / 2), Bytes((count + 1) / 2)};
  kernel(p.y.data(), p.cb.data(), p.cr.data(), raw.data(), count, order);
  return p;
}

TEST(PlanarRow, ReferenceSplitsAsWorkedOutByHand) {
  // Two and a half pairs: chroma bytes 00 7F 80 FF and 05, luma 10..50.
  const Bytes raw = {0x00, 0x10, 0x7F, 0x20, 0x80, 0x30, 0xFF, 0x40, 0x05, 0x50};
  // In UYVY the half pair 05 50 carries a Cb and a luma byte but no Cr, so the last Cr is filled
  // with the neutral 128. Chroma goes from signed to offset form by adding 128 modulo 256; luma is
  // copied as it is.
  const Planes uyvy = split_with(split_row_reference, raw, 5, ByteOrder::UYVY);
  EXPECT_EQ(uyvy.y, (Bytes{0x10, 0x20, 0x30, 0x40, 0x50}));
  EXPECT_EQ(uyvy.cb, (Bytes{0x80, 0x00, 0x85}));  // 0 -> 128, -128 -> 0, 5 -> 133
  EXPECT_EQ(uyvy.cr, (Bytes{0xFF, 0x7F, 0x80}));  // 127 -> 255, -1 -> 127, none -> 128
  // The same bytes with the roles swapped: the even ones are now luma and stay unshifted, while
  // 10, 30, 50 become Cb 90, B0, D0.
  const Planes yuyv = split_with(split_row_reference, raw, 5, ByteOrder::YUYV);
  EXPECT_EQ(yuyv.y, (Bytes{0x00, 0x7F, 0x80, 0xFF, 0x05}));
  EXPECT_EQ(yuyv.cb, (Bytes{0x90, 0xB0, 0xD0}));
  EXPECT_EQ(yuyv.cr, (Bytes{0xA0, 0xC0, 0x80}));
  // Whole pairs only: the same bytes without the half pair.
  const Planes four = split_with(split_row_reference, raw, 4, ByteOrder::UYVY);
  // With an even count there is no filler: the Cr plane ends after its second byte.
  EXPECT_EQ(four.cr, (Bytes{0xFF, 0x7F}));
}

std::vector<SplitRowKernel> kernels_under_test() {
  std::vector<SplitRowKernel> kernels = split_row_kernels();
  // Adding split_row itself keeps the loops below from running over nothing when the list of
  // kernels is empty.
  kernels.push_back({"split_row", split_row});
  return kernels;
}

TEST(PlanarRow, EveryKernelMatchesTheReference) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(11);
  std::vector<int32_t> counts;
  for (int32_t n = 0; n <= 200; ++n)
    counts.push_back(n);
  counts.push_back(3841);
  for (const SplitRowKernel &kernel : kernels_under_test()) {
    for (ByteOrder order : {ByteOrder::UYVY, ByteOrder::YUYV}) {
      for (int32_t count : counts) {
        // The source and the three planes are shifted by the same offset, so a kernel that assumes
        // aligned addresses is exercised on both its loads and its stores.
        for (size_t misalign : {size_t{0}, size_t{1}, size_t{3}}) {
          Bytes raw(2 * count + misalign);
          for (uint8_t &b : raw)
            b = static_cast<uint8_t>(random());
          // The reference gets an unshifted copy of the same bytes, so its result does not depend
          // on the offset under test.
          const Bytes row(raw.begin() + misalign, raw.end());
          const Planes want = split_with(split_row_reference, row, count, order);
          // Canaries around each plane catch a write past its end.
          Planes got{Bytes(count + misalign + 16, 0xEE), Bytes((count + 1) / 2 + misalign + 16, 0xEE),
                     Bytes((count + 1) / 2 + misalign + 16, 0xEE)};
          kernel.fn(got.y.data() + misalign, got.cb.data() + misalign, got.cr.data() + misalign,
                    raw.data() + misalign, count, order);
          SCOPED_TRACE(testing::Message() << kernel.name << ", "
                                          << (order == ByteOrder::UYVY ? "UYVY" : "YUYV")
                                          << ", count " << count << ", offset " << misalign);
          // ASSERT ends the test at the first mismatch; otherwise one broken kernel would report
          // failures for hundreds of counts.
          ASSERT_EQ(Bytes(got.y.begin() + misalign, got.y.begin() + misalign + count), want.y);
          ASSERT_EQ(Bytes(got.cb.begin() + misalign, got.cb.begin() + misalign + want.cb.size()),
                    want.cb);
          ASSERT_EQ(Bytes(got.cr.begin() + misalign, got.cr.begin() + misalign + want.cr.size()),
                    want.cr);
          for (const Bytes *plane : {&got.y, &got.cb, &got.cr}) {
            // For count 33 at offset 3 the luma plane is used up to byte 36 and a chroma plane up
            // to 3 + 17 = 20; the 16 bytes after that must still be 0xEE.
            const size_t used = misalign + (plane == &got.y ? count : (count + 1) / 2);
            ASSERT_EQ(Bytes(plane->begin() + used, plane->end()),
                      Bytes(plane->size() - used, 0xEE)) << "written past the plane";
            // The bytes before the shifted start must be untouched too; at offset 0 this compares
            // two empty vectors.
            ASSERT_EQ(Bytes(plane->begin(), plane->begin() + misalign), Bytes(misalign, 0xEE));
          }
        }
      }
    }
  }
}

// The row and every plane end where the process may not read or write.
TEST(PlanarRow, NoKernelTouchesPastItsBuffers) {
  for (const SplitRowKernel &kernel : kernels_under_test()) {
    // Counts just below, at and just above 32 and 64 are where a block loop hands over to its
    // tail, the likely place for a load or store that runs too far.
    for (int32_t count : {1, 31, 32, 33, 63, 64, 65, 127, 1001}) {
      // A stray access here faults and ends the whole test program instead of failing an
      // expectation, so the comparisons below run just for kernels that stay in bounds.
      BytesBeforeGuardPage raw(2 * count), y(count), cb((count + 1) / 2), cr((count + 1) / 2);
      for (int32_t i = 0; i < 2 * count; ++i)
        raw.data()[i] = static_cast<uint8_t>(i * 13);
      kernel.fn(y.data(), cb.data(), cr.data(), raw.data(), count, ByteOrder::YUYV);
      const Planes want = split_with(split_row_reference, raw.contents(), count, ByteOrder::YUYV);
      EXPECT_EQ(y.contents(), want.y) << kernel.name << ", count " << count;
      EXPECT_EQ(cb.contents(), want.cb) << kernel.name << ", count " << count;
      EXPECT_EQ(cr.contents(), want.cr) << kernel.name << ", count " << count;
    }
  }
}

TEST(PlanarRow, TheProcessorsKernelsAreListedAndTheLastIsUsed) {
  const std::vector<SplitRowKernel> kernels = split_row_kernels();
#if defined(__x86_64__)
  // This has to be an ASSERT, because front() on an empty vector is undefined.
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(std::string(kernels.front().name), "sse2");
  // SSE2 is part of x86-64 itself, so that kernel needs no processor check; AVX2 is optional and
  // adds the second entry.
  EXPECT_EQ(kernels.size(), __builtin_cpu_supports("avx2") ? 2u : 1u);
#endif
  // The order of the list matters: the last entry is the preferred one, so a new kernel must be
  // placed by preference. With an empty list the reference is the fallback.
  EXPECT_EQ(preferred_split_row_kernel(),
            kernels.empty() ? split_row_reference : kernels.back().fn);
}

}  // namespace
