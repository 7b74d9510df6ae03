// Each PNG filter undone as a PNG reader undoes it (the reconstruction of
// the PNG specification, written out here) gives the row back, for the
// first row and the rows below it, at widths short of a pixel and longer;
// the adaptive choice likewise, and it takes the filter whose output sums
// smallest.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/png_filter.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
// The distance in bytes from a sample to the same channel of the pixel on its left.
constexpr size_t BPP = 3;

// Ties go to a, then b, then c, and the writer must break them the same way. For a = 12, b = 9, c
// = 10, p is 11 and both a and c are 1 away, so the result is 12. The arithmetic is done in int
// because p can leave 0..255.
uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc)
    return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The reader's side: `filtered` undone against the reconstructed row above.
Bytes unfiltered(PngFilter filter, const Bytes &filtered, const Bytes *above) {
  Bytes row(filtered.size());
  for (size_t i = 0; i < row.size(); ++i) {
    // The left neighbour comes from `row`, not from `filtered`, so the bytes must be rebuilt from
    // left to right. Neighbours outside the picture count as 0.
    const int a = i >= BPP ? row[i - BPP] : 0;
    const int b = above != nullptr ? (*above)[i] : 0;
    const int c = above != nullptr && i >= BPP ? (*above)[i - BPP] : 0;
    int predictor = 0;
    switch (filter) {
      case PngFilter::NONE: predictor = 0; break;
      case PngFilter::SUB: predictor = a; break;
      case PngFilter::UP: predictor = b; break;
      // The sum must not wrap at 256 before it is halved: 255 and 254 give 509 / 2 = 254.
      case PngFilter::AVERAGE: predictor = (a + b) / 2; break;
      case PngFilter::PAETH: predictor = paeth(a, b, c); break;
    }
    // The addition is modulo 256, which undoes the writer's subtraction: 250 + 10 gives 4.
    row[i] = static_cast<uint8_t>(filtered[i] + predictor);
  }
  return row;
}

// Rows of every kind of neighbourhood: random bytes, extremes, ramps.
std::vector<Bytes> test_rows(size_t bytes) {
  std::mt19937 random(static_cast<uint32_t>(bytes));
  std::vector<Bytes> rows(6, Bytes(bytes));
  for (size_t i = 0; i < bytes; ++i) {
    rows[0][i] = static_cast<uint8_t>(random());
    rows[1][i] = static_cast<uint8_t>(random());
    rows[2][i] = i % 2 ? 255 : 0;
    rows[3][i] = static_cast<uint8_t>(255 - i);
    rows[4][i] = static_cast<uint8_t>(i * 3);
    // Values 126 to 129 straddle the sign change of a signed byte, so unfiltered they sum high,
    // while differences between them stay within -3..3.
    rows[5][i] = static_cast<uint8_t>(random() % 4 + 126);
  }
  return rows;
}

const PngFilter FILTERS[] = {PngFilter::NONE, PngFilter::SUB, PngFilter::UP, PngFilter::AVERAGE,
                             PngFilter::PAETH};

TEST(PngFilter, EveryFilterIsUndoneByTheReader) {
  // Three bytes are a single pixel, where no sample has a left neighbour.
  for (size_t bytes : {size_t{3}, size_t{6}, size_t{33}, size_t{3 * 257}}) {
    const std::vector<Bytes> rows = test_rows(bytes);
    for (PngFilter filter : FILTERS) {
      for (size_t r = 0; r < rows.size(); ++r) {
        // The row above is passed unfiltered, as the reader has it once that row is rebuilt; the
        // first row has none.
        const Bytes *above = r > 0 ? &rows[r - 1] : nullptr;
        Bytes filtered(bytes);
        filter_row(filter, filtered.data(), rows[r].data(), above ? above->data() : nullptr,
                   bytes);
        EXPECT_EQ(unfiltered(filter, filtered, above), rows[r])
            << "filter " << static_cast<int>(filter) << ", " << bytes << " bytes, row " << r;
      }
    }
  }
}

// Bytes count by their distance from 0 as signed values: 0xFF adds 1 and 0x80 adds 128. The int8_t
// is promoted to int first, so the absolute value of -128 does not overflow.
uint64_t signed_sum(const uint8_t *bytes, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i)
    sum += std::abs(static_cast<int8_t>(bytes[i]));
  return sum;
}

TEST(PngFilter, AdaptiveTakesTheSmallestSumAndIsUndone) {
  for (size_t bytes : {size_t{3}, size_t{33}, size_t{3 * 257}}) {
    const std::vector<Bytes> rows = test_rows(bytes);
    AdaptiveRowFilter adaptive(bytes);
    for (size_t r = 0; r < rows.size(); ++r) {
      const Bytes *above = r > 0 ? &rows[r - 1] : nullptr;
      // One extra byte in front holds the filter type; it is left out of the sums.
      Bytes out(bytes + 1);
      adaptive.filter(out.data(), rows[r].data(), above ? above->data() : nullptr);
      ASSERT_LE(out[0], 4);
      const PngFilter chosen = static_cast<PngFilter>(out[0]);
      const Bytes filtered(out.begin() + 1, out.end());
      EXPECT_EQ(unfiltered(chosen, filtered, above), rows[r]) << bytes << " bytes, row " << r;
      for (PngFilter other : FILTERS) {
        Bytes candidate(bytes);
        filter_row(other, candidate.data(), rows[r].data(), above ? above->data() : nullptr,
                   bytes);
        // Equal sums are allowed, since filters can tie: with no row above, Up produces the same
        // bytes as None, and Paeth the same as Sub.
        EXPECT_LE(signed_sum(filtered.data(), bytes), signed_sum(candidate.data(), bytes))
            << "filter " << static_cast<int>(other) << " sums smaller, row " << r;
      }
    }
  }
}

}  // namespace
