/*
 * Filters a band of picture rows for PNG, and beforehand picks the way to do it by trial
 * compression. choose_band_filtering() runs sample rows through filter_rows() once for each way
 * and compares the compressed sizes; filter_band() sends the whole band through the same function
 * in the way it is given. Nothing is kept between calls, so the caller carries the chosen way from
 * one to the other.
 */
#include "pictures/png_band_filter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "pictures/png_filter.h"

namespace rawyuv {

namespace {

constexpr int32_t SAMPLE_RUNS = 4;
constexpr int32_t SAMPLE_RUN_ROWS = 4;

void filter_rows(const RgbPicture &picture, int32_t first_row, int32_t rows, BandFiltering way,
                 AdaptiveRowFilter *adaptive, uint8_t *out) {
  const size_t row_bytes = size_t{3} * picture.width;
  for (int32_t r = 0; r < rows; ++r) {
    const int64_t y = int64_t{first_row} + r;
    const uint8_t *row = picture.rgb.data() + y * row_bytes;
    // Only the picture's first row has none above. A band's first row still looks at the last row
    // of the band before, read from the unfiltered picture, so bands do not depend on each other's
    // output.
    const uint8_t *above = y > 0 ? row - row_bytes : nullptr;
    // The stride has one byte more than the row, for the filter type: 13 bytes at width 4.
    uint8_t *filtered = out + r * (row_bytes + 1);
    if (way == BandFiltering::ADAPTIVE) {
      adaptive->filter(filtered, row, above);
    } else {
      const PngFilter filter = way == BandFiltering::SUB ? PngFilter::SUB : PngFilter::NONE;
      filtered[0] = static_cast<uint8_t>(filter);
      filter_row(filter, filtered + 1, row, above, row_bytes);
    }
  }
}

struct CompressorFree {
  void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};

}  // namespace

BandFiltering choose_band_filtering(const RgbPicture &picture, int32_t first_row, int32_t rows) {
  const size_t filtered_row = size_t{3} * picture.width + 1;
  try {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(1));
    if (!compressor)
      return BandFiltering::ADAPTIVE;
    // Short bands get fewer or shorter runs: 10 rows give two runs of 4, 3 rows give one run of 3.
    const int32_t runs = std::min(SAMPLE_RUNS, std::max(rows / SAMPLE_RUN_ROWS, 1));
    const int32_t run_rows = std::min(SAMPLE_RUN_ROWS, rows);
    std::vector<uint8_t> sample(filtered_row * runs * run_rows);
    // Sized to libdeflate's bound, so the compressor does not return 0 for output that does not
    // fit, which would win as the smallest size.
    std::vector<uint8_t> compressed(
        libdeflate_deflate_compress_bound(compressor.get(), sample.size()));
    AdaptiveRowFilter adaptive(filtered_row - 1);
    // In order of preference where sizes tie.
    const BandFiltering ways[] = {BandFiltering::ADAPTIVE, BandFiltering::SUB, BandFiltering::NONE};
    BandFiltering best = BandFiltering::ADAPTIVE;
    size_t best_size = SIZE_MAX;
    for (const BandFiltering way : ways) {
      for (int32_t run = 0; run < runs; ++run) {
        // The middle of each of `runs` equal parts of the band.
        const int32_t start = first_row + static_cast<int32_t>(
                                              (int64_t{rows} * (2 * run + 1)) / (2 * runs));
        // Keeps a run inside the band. With 10 rows and two runs the starts are 2 and 7, and 7 is
        // pulled back to 6, so rows 2 to 5 and 6 to 9 are sampled.
        const int32_t first = std::min(start, first_row + rows - run_rows);
        filter_rows(picture, first, run_rows, way, &adaptive,
                    sample.data() + filtered_row * run_rows * run);
      }
      const size_t size = libdeflate_deflate_compress(compressor.get(), sample.data(), sample.size(),
                                                      compressed.data(), compressed.size());
      if (size < best_size) {
        best = way;
        best_size = size;
      }
    }
    return best;
  } catch (const std::bad_alloc &) {
    // The trial only affects size, so a failed allocation falls back to a valid way instead of
    // failing the write.
    return BandFiltering::ADAPTIVE;
  }
}

void filter_band(const RgbPicture &picture, int32_t first_row, int32_t rows, BandFiltering way,
                 uint8_t *out) {
  AdaptiveRowFilter adaptive(size_t{3} * picture.width);
  filter_rows(picture, first_row, rows, way, &adaptive, out);
}

}  // namespace rawyuv
