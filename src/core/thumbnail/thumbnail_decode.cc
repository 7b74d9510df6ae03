#include "core/thumbnail/thumbnail_decode.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "core/format/geometry_guess.h"
#include "core/format/layout.h"
#include "core/pixels/pixel_convert.h"
#include "core/texts/size_text.h"

namespace rawyuv {

ThumbnailSize thumbnail_size(int64_t picture_width, int64_t picture_height, int32_t longest) {
  const int64_t longer = std::max(picture_width, picture_height);
  if (longer <= longest)
    return {int32_t(picture_width), int32_t(picture_height)};
  // The shorter side by the same factor, rounded to nearest.
  const auto scaled = [&](int64_t side) {
    return int32_t(std::max<int64_t>(1, (side * longest * 2 + longer) / (longer * 2)));
  };
  return {scaled(picture_width), scaled(picture_height)};
}

int64_t box_start(int64_t extent, int32_t boxes, int32_t index) {
  return extent * index / boxes;
}

std::vector<int64_t> rows_sampled(int64_t top, int64_t end) {
  const int64_t n = end - top;
  std::vector<int64_t> rows;
  if (n <= ROWS_PER_BOX) {
    for (int64_t y = top; y < end; ++y)
      rows.push_back(y);
    return rows;
  }
  const int64_t first = top + n / 4;
  const int64_t second = top + 3 * n / 4;
  return {first, first + 1, second, second + 1};
}

namespace {

// Sums of one thumbnail row's boxes: luma and both chroma per column.
struct BoxSums {
  std::vector<int64_t> y, cb, cr;
  explicit BoxSums(int32_t columns) : y(size_t(columns)), cb(size_t(columns)), cr(size_t(columns)) {}
  void clear() {
    std::fill(y.begin(), y.end(), 0);
    std::fill(cb.begin(), cb.end(), 0);
    std::fill(cr.begin(), cr.end(), 0);
  }
};

// Adds one picture row to the sums of its boxes: its part in sub-image
// column tx is the stored row at segments[tx], of an even width w. Within
// a sub-image the pixels then come in whole pairs, pixel x at bytes 2x of
// its stored row, each pixel with its pair's chroma as the row codec gives
// it; a box is summed pair by pair, piece by piece where it spans
// sub-images.
void add_row(const uint8_t *const *segments, int32_t w, PairOffsets at,
             const std::vector<int64_t> &column_starts, BoxSums &sums) {
  for (size_t c = 0; c + 1 < column_starts.size(); ++c) {
    int64_t y = 0, cb = 0, cr = 0;
    for (int64_t x = column_starts[c], end = column_starts[c + 1]; x < end;) {
      const int64_t tx = x / w;
      const uint8_t *row = segments[tx];
      int64_t j = x - tx * w;
      const int64_t piece_end = std::min<int64_t>(end - tx * w, w);
      x += piece_end - j;
      if ((j & 1) != 0) {  // the right pixel of a pair
        y += row[size_t(j) * 2 + size_t(at.y)];
        cb += int8_t(row[size_t(j - 1) * 2 + size_t(at.u)]);
        cr += int8_t(row[size_t(j - 1) * 2 + size_t(at.v)]);
        ++j;
      }
      int32_t pair_y = 0, pair_cb = 0, pair_cr = 0;
      for (const uint8_t *pair = row + size_t(j) * 2; j + 1 < piece_end; j += 2, pair += 4) {
        pair_y += pair[at.y] + pair[at.y + 2];
        pair_cb += int8_t(pair[at.u]);
        pair_cr += int8_t(pair[at.v]);
      }
      if (j < piece_end) {  // the left pixel of a pair
        y += row[size_t(j) * 2 + size_t(at.y)];
        cb += int8_t(row[size_t(j) * 2 + size_t(at.u)]);
        cr += int8_t(row[size_t(j) * 2 + size_t(at.v)]);
      }
      y += pair_y;
      cb += 2 * int64_t{pair_cb};
      cr += 2 * int64_t{pair_cr};
    }
    sums.y[c] += y;
    sums.cb[c] += cb;
    sums.cr[c] += cr;
  }
}

// The mean, rounded to nearest, halves away from zero.
int64_t mean_of(int64_t sum, int64_t count) {
  return sum >= 0 ? (sum + count / 2) / count : -((-sum + count / 2) / count);
}

// One thumbnail row from the sums of its boxes, `rows` picture rows each.
void finish_row(const BoxSums &sums, const std::vector<int64_t> &column_starts, int64_t rows,
                uint8_t *out) {
  for (size_t c = 0; c + 1 < column_starts.size(); ++c) {
    const int64_t count = (column_starts[c + 1] - column_starts[c]) * rows;
    const uint8_t y = uint8_t(mean_of(sums.y[c], count));
    const uint8_t cb = uint8_t(int8_t(mean_of(sums.cb[c], count)));
    const uint8_t cr = uint8_t(int8_t(mean_of(sums.cr[c], count)));
    ycbcr_to_rgb(&y, &cb, &cr, out + c * 3);
  }
}

// Reads `count` (1 or 2) neighbouring picture rows from y, in one read per
// matrix column: rows of one sub-image lie back to back. raw holds count
// stored rows per matrix column; segments[i][tx] is then where row y + i
// of sub-image column tx is.
bool read_rows(const InputFile &input, const Geometry &g, int64_t y, int32_t count,
               uint8_t *raw, std::vector<const uint8_t *> segments[2], Thumbnail &thumbnail) {
  const size_t row_bytes = size_t(stored_row_bytes(g.width));
  for (int32_t tx = 0; tx < g.across; ++tx) {
    uint8_t *at = raw + size_t(tx) * size_t(count) * row_bytes;
    const int64_t offset =
        stored_row_offset(g, tx, int32_t(y / g.height), int32_t(y % g.height));
    if (!input.read_exactly(at, row_bytes * size_t(count), offset, &thumbnail.error_number))
      return false;
    thumbnail.bytes_read += int64_t(row_bytes) * count;
    for (int32_t i = 0; i < count; ++i)
      segments[i][size_t(tx)] = at + size_t(i) * row_bytes;
  }
  return true;
}

// What one band of thumbnail rows came to.
struct BandOutcome {
  bool read = true;
  int error_number = 0;
  int64_t bytes_read = 0;
};

// Thumbnail rows first .. end - 1 into t.rgb, with buffers of its own, so
// that bands run side by side.
void decode_band(const InputFile &input, ByteOrder order, const Thumbnail &t,
                 const std::vector<int64_t> &column_starts, int32_t first, int32_t end,
                 uint8_t *rgb, BandOutcome *outcome) {
  const Geometry &g = t.geometry;
  const int64_t W = picture_width(g);
  const int64_t H = picture_height(g);
  std::vector<uint8_t> raw(static_cast<size_t>(W) * 2 * 2);
  std::vector<const uint8_t *> segments[2] = {std::vector<const uint8_t *>(size_t(g.across)),
                                              std::vector<const uint8_t *>(size_t(g.across))};
  BoxSums sums(t.width);
  const PairOffsets at = pair_offsets(order);
  Thumbnail reads;  // read_rows' error and byte count

  for (int32_t r = first; r < end; ++r) {
    const std::vector<int64_t> rows = rows_sampled(box_start(H, t.height, r),
                                                   box_start(H, t.height, r + 1));
    sums.clear();
    for (size_t i = 0; i < rows.size();) {
      const int64_t y = rows[i];
      // Neighbours in the same sub-image come in one read.
      const int32_t count =
          i + 1 < rows.size() && rows[i + 1] == y + 1 && (y + 1) % g.height != 0 ? 2 : 1;
      if (!read_rows(input, g, y, count, raw.data(), segments, reads)) {
        outcome->read = false;
        outcome->error_number = reads.error_number;
        outcome->bytes_read = reads.bytes_read;
        return;
      }
      for (int32_t k = 0; k < count; ++k)
        add_row(segments[k].data(), g.width, at, column_starts, sums);
      i += size_t(count);
    }
    finish_row(sums, column_starts, int64_t(rows.size()), rgb + size_t(r) * size_t(t.width) * 3);
  }
  outcome->bytes_read = reads.bytes_read;
}

// Thumbnail rows per band at least, so that a thread has work worth its start.
constexpr int32_t MIN_BAND_ROWS = 16;

void decode_rows(const InputFile &input, ByteOrder order, int threads, Thumbnail &t) {
  const int64_t W = picture_width(t.geometry);
  std::vector<int64_t> column_starts(size_t(t.width) + 1);
  for (int32_t c = 0; c <= t.width; ++c)
    column_starts[size_t(c)] = box_start(W, t.width, c);
  t.rgb.assign(size_t(t.width) * size_t(t.height) * 3, 0);

  const int32_t bands = std::max(1, std::min(threads, t.height / MIN_BAND_ROWS));
  std::vector<BandOutcome> outcomes(static_cast<size_t>(bands));
  auto band = [&](int32_t b) {
    decode_band(input, order, t, column_starts, int32_t(int64_t{t.height} * b / bands),
                int32_t(int64_t{t.height} * (b + 1) / bands), t.rgb.data(), &outcomes[size_t(b)]);
  };
  std::vector<std::thread> helpers;
  int32_t started = 1;
  for (; started < bands; ++started) {
    try {
      helpers.emplace_back(band, started);
    } catch (const std::system_error &) {
      break;  // the bands without a thread run on this one
    }
  }
  band(0);
  for (int32_t b = started; b < bands; ++b)
    band(b);
  for (std::thread &helper : helpers)
    helper.join();

  // The first band that could not read decides, as a decode row by row
  // would have stopped there.
  for (const BandOutcome &o : outcomes) {
    t.bytes_read += o.bytes_read;
    if (!o.read) {
      t.status = ThumbnailStatus::READ_FAILED;
      t.error_number = o.error_number;
      t.rgb.clear();
      return;
    }
  }
  t.status = ThumbnailStatus::DONE;
}

}  // namespace

Thumbnail decode_thumbnail(const InputFile &input, int32_t longest, ByteOrder order, int threads) {
  Thumbnail t;
  if (!input.is_open())
    return t;
  if (longest < 1 || longest > MAX_THUMBNAIL_SIDE) {
    t.status = ThumbnailStatus::BAD_SIZE;
    return t;
  }
  const GeometryGuess guess = guess_geometry(input.size());
  if (!guess.found()) {
    t.status = ThumbnailStatus::NO_GEOMETRY;
    return t;
  }
  // Every known size and 4:3 or 16:9 shape is an even number of pixels
  // wide, which add_row counts on.
  if (guess.geometry.width % 2 != 0) {
    t.status = ThumbnailStatus::NO_GEOMETRY;
    return t;
  }
  t.geometry = guess.geometry;
  const ThumbnailSize size =
      thumbnail_size(picture_width(t.geometry), picture_height(t.geometry), longest);
  t.width = size.width;
  t.height = size.height;
  try {
    decode_rows(input, order, threads, t);
  } catch (const std::bad_alloc &) {
    t.status = ThumbnailStatus::NO_MEMORY;
    t.rgb.clear();
    t.rgb.shrink_to_fit();
  }
  return t;
}

Reason thumbnail_failure(const Thumbnail &t, int32_t longest, int64_t file_size,
                         const char *display_name) {
  switch (t.status) {
    case ThumbnailStatus::NO_GEOMETRY:
      return {G_FILE_ERROR_INVAL,
              format_text("Could not make a thumbnail of '%s': its size of %s bytes fits no "
                          "known picture geometry",
                          display_name, with_thousands(file_size).c_str())};
    case ThumbnailStatus::BAD_SIZE:
      return {G_FILE_ERROR_INVAL,
              format_text("Could not make a thumbnail of '%s': the size %d is not 1 to %d",
                          display_name, longest, int(MAX_THUMBNAIL_SIDE))};
    case ThumbnailStatus::READ_FAILED:
      if (t.error_number != 0)
        return {g_file_error_from_errno(t.error_number),
                format_text("Could not read '%s': %s", display_name,
                            g_strerror(t.error_number))};
      return {G_FILE_ERROR_IO,
              format_text("Could not read '%s': the file ended before the picture",
                          display_name)};
    case ThumbnailStatus::NO_MEMORY:
      return {G_FILE_ERROR_NOMEM,
              format_text("Could not make a thumbnail of '%s': not enough memory",
                          display_name)};
    case ThumbnailStatus::DONE:
    case ThumbnailStatus::NOT_REGULAR:
      break;
  }
  return {G_FILE_ERROR_FAILED, format_text("Could not make a thumbnail of '%s'", display_name)};
}

}  // namespace rawyuv
