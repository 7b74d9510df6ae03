/*
 * Writes a picture as a PNG whose zlib stream is compressed in bands on several threads.
 * plan_png_bands cuts the rows, and write_png then works in rounds: the crew runs run_band on each
 * job of the round, after which the calling thread appends the results to the PngContainer in
 * picture order. The bands share only the picture, which they read. Their separate Adler-32 sums
 * are joined into the one check that ends the stream.
 */
#include "pictures/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "pictures/band_crew.h"
#include "pictures/banded_zlib.h"
#include "pictures/picture_checks.h"
#include "pictures/png_band_filter.h"
#include "pictures/png_container.h"

namespace rawyuv {

namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// One band's work: filter its rows, then compress them.
struct BandJob {
  int32_t first_row = 0;
  int32_t rows = 0;
  bool last = false;
  CompressedBand result;
  // Stays false until compress_band reports success, so an early return from run_band counts as a
  // failure.
  bool ok = false;
};

void run_band(const RgbPicture &picture, int level, BandJob *job) {
  // The extra byte is the filter type in front of each row.
  const size_t filtered_row = size_t{3} * picture.width + 1;
  try {
    // Each band allocates its own, because a libdeflate compressor must not be used by two threads
    // at once.
    Compressor compressor(libdeflate_alloc_compressor(level));
    if (!compressor)
      return;
    std::vector<uint8_t> filtered(filtered_row * job->rows);
    // Stored data gains nothing from filters.
    const BandFiltering way = level == 0 ? BandFiltering::NONE
                                         : choose_band_filtering(picture, job->first_row, job->rows);
    filter_band(picture, job->first_row, job->rows, way, filtered.data());
    job->ok = compress_band(compressor.get(), filtered.data(), filtered.size(), job->last,
                            &job->result);
  } catch (const std::bad_alloc &) {
    job->ok = false;
  }
}

Reason write_failure(const PngContainer &png, const char *display_name) {
  // The errno tells the user more than the message, which is just "write failed" when the sink was
  // at fault.
  if (png.error_number() != 0)
    return write_error_number(png.error_number(), display_name);
  return {G_FILE_ERROR_FAILED,
          format_text("Could not write '%s': %s", display_name, png.message().c_str())};
}

Reason no_memory(const char *display_name) {
  return {G_FILE_ERROR_NOMEM,
          format_text("Could not write '%s': not enough memory to compress the picture",
                      display_name)};
}

}  // namespace

PngBands plan_png_bands(int32_t width, int32_t height, int threads) {
  const size_t row_bytes = size_t{3} * width + 1;
  const size_t total = row_bytes * height;
  const size_t threads_wanted = static_cast<size_t>(std::max(threads, 1));
  size_t count = (total + MAX_BAND_BYTES - 1) / MAX_BAND_BYTES;
  // Side by side only where each band still holds enough to pay for its
  // compressor and its join.
  const size_t side_by_side = std::min(threads_wanted, std::max<size_t>(total / MIN_BAND_BYTES, 1));
  // Rounds up to a multiple of side_by_side so that the last round is not left with idle threads.
  // A 4000 x 3000 picture has 36,003,000 filtered bytes and needs 2 bands for size alone; with 8
  // threads that becomes 8 bands of 375 rows.
  if (side_by_side > 1)
    count = (count + side_by_side - 1) / side_by_side * side_by_side;
  // No more bands than rows, so that none is empty. The height must be at least 1, since count is
  // the next divisor.
  count = std::min(std::max<size_t>(count, 1), static_cast<size_t>(height));
  const int32_t rows = static_cast<int32_t>((height + count - 1) / count);
  // The count is derived again because rounding the rows up can use them up sooner: 10 rows
  // planned as 6 bands give 2 rows a band and so only 5 bands.
  return {rows, static_cast<int32_t>((height + rows - 1) / rows)};
}

bool write_png(ByteSink &out, const RgbPicture &picture, int compression, int threads,
               const char *display_name, Reason *why, const PngTexts &texts) {
  if (!check_picture(picture, display_name, why))
    return false;
  const int level = compression < 0 ? PNG_DEFAULT_LEVEL : std::min(compression, 9);
  const PngBands bands = plan_png_bands(picture.width, picture.height, threads);
  // At least 1 even for a thread count of 0 or less, or the loop over the rounds would never
  // advance.
  const int side_by_side = std::max(1, std::min(threads, bands.count));

  PngContainer png(out);
  if (!png.begin(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height), texts)) {
    *why = write_failure(png, display_name);
    return false;
  }
  // One IDAT a band; the zlib header goes in front of the first band,
  // the check after the last.
  uint8_t header[ZLIB_HEADER_BYTES];
  zlib_header(level, header);
  uint8_t trailer[4];
  // 1 is the Adler-32 of no data.
  uint32_t adler = 1;
  bool first = true;
  // The threads of every round, started once.
  BandCrew crew(side_by_side);
  for (int32_t start = 0; start < bands.count; start += side_by_side) {
    const int32_t round = std::min(side_by_side, bands.count - start);
    std::vector<BandJob> jobs(round);
    for (int32_t i = 0; i < round; ++i) {
      jobs[i].first_row = (start + i) * bands.rows_per_band;
      // The last band takes what is left: 10 rows in bands of 3 give 3, 3, 3 and 1.
      jobs[i].rows = std::min(bands.rows_per_band, picture.height - jobs[i].first_row);
      jobs[i].last = start + i == bands.count - 1;
    }
    // Band i of the round on the crew's thread i % bands (the calling
    // thread does the bands of helpers the system did not start).
    crew.run([&](int band, int crew_bands) {
      // With 5 jobs and 2 crew bands, band 0 takes jobs 0, 2 and 4 and band 1 takes 1 and 3, so
      // each job has one owner and needs no lock.
      for (int32_t i = band; i < round; i += crew_bands)
        run_band(picture, level, &jobs[i]);
    });

    // Reading the jobs here relies on crew.run returning only once they are all done.
    for (BandJob &job : jobs) {
      // The head and earlier bands may already be in the sink, so after a false the output holds a
      // partial PNG.
      if (!job.ok) {
        *why = no_memory(display_name);
        return false;
      }
      // Joining two sums needs the uncompressed length of the second part, hence input_bytes.
      adler = first ? job.result.adler
                    : combine_adler(adler, job.result.adler, job.result.input_bytes);
      zlib_trailer(adler, trailer);
      const PngContainer::Piece band{job.result.deflate.data(), job.result.deflate.size()};
      // A piece of length 0 adds nothing, so middle bands carry only their deflate data, while a
      // picture of one band carries all three pieces in a single IDAT.
      if (!png.image_data({{header, first ? sizeof header : 0},
                           band,
                           {trailer, job.last ? sizeof trailer : 0}})) {
        *why = write_failure(png, display_name);
        return false;
      }
      first = false;
      std::vector<uint8_t>().swap(job.result.deflate);  // freed as soon as written
    }
  }
  if (!png.end()) {
    *why = write_failure(png, display_name);
    return false;
  }
  return true;
}

}  // namespace rawyuv
