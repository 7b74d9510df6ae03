#include "core/thumbnail/thumbnail_decode.h"

#include <algorithm>
#include <new>

#include "core/format/geometry_guess.h"
#include "core/format/layout.h"
#include "core/format/pixel_convert.h"
#include "core/format/size_text.h"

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

// Adds one picture row, `across` stored rows of width w back to back, to
// the sums of the columns each pixel falls in. Each pixel takes its pair's
// chroma, the last pixel of an odd row a neutral Cr, as the row codec does.
void add_row(const uint8_t *raw, const Geometry &g, PairOffsets at,
             const std::vector<int32_t> &column_of, BoxSums &sums) {
  const int32_t w = g.width;
  for (int32_t tx = 0; tx < g.across; ++tx) {
    const uint8_t *row = raw + size_t(tx) * size_t(stored_row_bytes(w));
    const int32_t *column = column_of.data() + size_t(tx) * size_t(w);
    for (int32_t j = 0; j < w; ++j) {
      const size_t pair = size_t(j >> 1) * 4;
      const int32_t c = column[j];
      sums.y[size_t(c)] += row[at.y + 2 * size_t(j)];
      sums.cb[size_t(c)] += int8_t(row[at.u + pair]);
      if (pair + size_t(at.v) < size_t(stored_row_bytes(w)))
        sums.cr[size_t(c)] += int8_t(row[at.v + pair]);
    }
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

// Reads picture row y, one stored row per matrix column, into `raw`.
bool read_picture_row(const InputFile &input, const Geometry &g, int64_t y, uint8_t *raw,
                      Thumbnail &thumbnail) {
  const size_t row_bytes = size_t(stored_row_bytes(g.width));
  for (int32_t tx = 0; tx < g.across; ++tx) {
    if (!input.read_exactly(raw + size_t(tx) * row_bytes, row_bytes,
                            picture_row_offset(g, tx, y), &thumbnail.error_number))
      return false;
    thumbnail.bytes_read += int64_t(row_bytes);
  }
  return true;
}

void decode_rows(const InputFile &input, ByteOrder order, Thumbnail &t) {
  const Geometry &g = t.geometry;
  const int64_t W = picture_width(g);
  const int64_t H = picture_height(g);

  std::vector<int64_t> column_starts(size_t(t.width) + 1);
  for (int32_t c = 0; c <= t.width; ++c)
    column_starts[size_t(c)] = box_start(W, t.width, c);
  std::vector<int32_t> column_of(static_cast<size_t>(W));
  for (int32_t c = 0; c < t.width; ++c)
    std::fill(column_of.begin() + column_starts[size_t(c)],
              column_of.begin() + column_starts[size_t(c) + 1], c);

  std::vector<uint8_t> raw(static_cast<size_t>(W) * 2);
  BoxSums sums(t.width);
  t.rgb.assign(size_t(t.width) * size_t(t.height) * 3, 0);
  const PairOffsets at = pair_offsets(order);

  for (int32_t r = 0; r < t.height; ++r) {
    const std::vector<int64_t> rows = rows_sampled(box_start(H, t.height, r),
                                                   box_start(H, t.height, r + 1));
    sums.clear();
    for (const int64_t y : rows) {
      if (!read_picture_row(input, g, y, raw.data(), t)) {
        t.status = ThumbnailStatus::READ_FAILED;
        t.rgb.clear();
        return;
      }
      add_row(raw.data(), g, at, column_of, sums);
    }
    finish_row(sums, column_starts, int64_t(rows.size()),
               t.rgb.data() + size_t(r) * size_t(t.width) * 3);
  }
  t.status = ThumbnailStatus::DONE;
}

}  // namespace

Thumbnail decode_thumbnail(const InputFile &input, int32_t longest, ByteOrder order) {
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
  t.geometry = guess.geometry;
  const ThumbnailSize size =
      thumbnail_size(picture_width(t.geometry), picture_height(t.geometry), longest);
  t.width = size.width;
  t.height = size.height;
  try {
    decode_rows(input, order, t);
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
