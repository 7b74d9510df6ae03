/*
 * Cuts incoming rectangles at band edges and writes them on in pieces that suit tiles. put_rect
 * passes whole bands straight to out_ and gives the rest to add_piece, which copies the pixels and
 * counts them per tile column. write_whole_columns then writes the columns that are full; spill
 * writes what is left of a band, when open_band needs room or when finish is called. Both ways end
 * in close_band, which keeps the buffer for reuse. The destructor writes nothing, so finish must
 * come after the last rectangle.
 */
#include "core/load/band_collector.h"

#include <algorithm>
#include <cstring>
#include <new>

struct BandCollector::Band {
  int32_t index;
  std::unique_ptr<uint8_t[]> pixels;  // the whole band, rows of the picture's width
  // A count, not a map: a pixel sent twice counts twice, and a column could then pass for whole
  // with holes in it.
  std::vector<int64_t> filled;        // pixels received per tile column
  std::vector<bool> written;          // tile columns already handed on whole
  int32_t columns_written;
  // In picture coordinates, each inside this band. `filled` tells how much came but not where, and
  // spill needs the places.
  std::vector<Piece> pieces;          // what was received, for a spill
  uint64_t last_touch;
};

BandCollector::BandCollector(BandWriter &out, const BandLayout &layout)
    : out_(out), layout_(layout) {
  // band_rows and tile_width are divisors below, and with max_open_bands at 0 open_band would look
  // for the oldest band in an empty list.
  layout_.band_rows = std::max(layout_.band_rows, 1);
  layout_.tile_width = std::max(layout_.tile_width, 1);
  layout_.max_open_bands = std::max(layout_.max_open_bands, 1);
}

BandCollector::~BandCollector() = default;

int32_t BandCollector::rows_of_band(int32_t band) const {
  return std::min(layout_.band_rows, layout_.height - band_top(band));
}

// Rounds up, so a narrower last column counts: a width of 1930 with tiles of 128 gives 16 columns,
// and column_width(15) is 10.
int32_t BandCollector::columns() const {
  return (layout_.width + layout_.tile_width - 1) / layout_.tile_width;
}

int32_t BandCollector::column_width(int32_t column) const {
  return std::min(layout_.tile_width, layout_.width - column * layout_.tile_width);
}

void BandCollector::put_rect(const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                             int32_t rows) {
  const size_t stride = size_t(width) * size_t(layout_.bpp);
  // Clip to the picture; a decoder never sends more, but a sink must not
  // write beyond its host's buffer.
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = std::min(x + width, layout_.width);
  const int32_t y1 = std::min(y + rows, layout_.height);
  if (x0 >= x1 || y0 >= y1)
    return;
  // Moves to the first pixel kept. The stride stays that of the unclipped rectangle, since the
  // source rows still lie that far apart.
  pixels += size_t(y0 - y) * stride + size_t(x0 - x) * size_t(layout_.bpp);

  const bool full_width = x0 == 0 && x1 == layout_.width;
  int32_t row = y0;
  while (row < y1) {
    const int32_t band = row / layout_.band_rows;
    const uint8_t *at = pixels + size_t(row - y0) * stride;
    // A rectangle that starts inside a band has its first rows collected and gets here on a later
    // turn. With bands of 64 rows and a height of 200, full-width rows 32 to 199 give a piece of
    // rows 32 to 63, then one write of rows 64 to 199, short last band included.
    if (full_width && row == band_top(band)) {
      // Whole bands that nothing is being collected for go on as they are,
      // as many in one piece as come in a row.
      int32_t end = row;
      for (int32_t b = band; b * layout_.band_rows < y1; ++b) {
        // An open band ends the run: if it were passed by, the pixels in its buffer would go out
        // later, on top of these.
        if (band_top(b) + rows_of_band(b) > y1 || find_band(b) != nullptr)
          break;
        end = band_top(b) + rows_of_band(b);
      }
      if (end > row) {
        out_.write_rect(at, stride, 0, row, layout_.width, end - row);
        row = end;
        continue;
      }
    }
    const int32_t end = std::min(band_top(band) + rows_of_band(band), y1);
    add_piece(band, at, stride, x0, row, x1 - x0, end - row);
    row = end;
  }
}

BandCollector::Band *BandCollector::find_band(int32_t band) {
  for (const std::unique_ptr<Band> &b : open_)
    if (b->index == band)
      return b.get();
  return nullptr;
}

// Makes room first, then finds a buffer. last_touch is left for add_piece to set before another
// band can be opened.
BandCollector::Band *BandCollector::open_band(int32_t band) {
  if (int32_t(open_.size()) >= layout_.max_open_bands) {
    auto oldest = std::min_element(
        open_.begin(), open_.end(),
        [](const auto &a, const auto &b) { return a->last_touch < b->last_touch; });
    spill(**oldest);
  }
  std::unique_ptr<uint8_t[]> buffer;
  // A spill above has just put its buffer here, so new ones are made only while fewer than
  // max_open_bands are open. Each has band_rows rows, even for a short last band, so it fits
  // whichever band comes next. It is not cleared: only areas received since may be written out.
  if (!free_buffers_.empty()) {
    buffer = std::move(free_buffers_.back());
    free_buffers_.pop_back();
  } else {
    buffer.reset(new (std::nothrow) uint8_t[band_stride() * size_t(layout_.band_rows)]);
    if (!buffer)
      return nullptr;
    ++buffers_made_;
    peak_buffer_bytes_ = std::max(
        peak_buffer_bytes_, size_t(buffers_made_) * band_stride() * size_t(layout_.band_rows));
  }
  auto b = std::make_unique<Band>();
  b->index = band;
  b->pixels = std::move(buffer);
  b->filled.assign(size_t(columns()), 0);
  b->written.assign(size_t(columns()), false);
  b->columns_written = 0;
  open_.push_back(std::move(b));
  return open_.back().get();
}

void BandCollector::close_band(Band *band) {
  // Taken out before the erase, which destroys the Band; pointers and references to it are dead
  // after this call.
  free_buffers_.push_back(std::move(band->pixels));
  open_.erase(std::find_if(open_.begin(), open_.end(),
                           [band](const auto &b) { return b.get() == band; }));
}

// Expects a piece that is not empty and lies within the picture and one band, as put_rect cuts
// them.
void BandCollector::add_piece(int32_t band_index, const uint8_t *pixels, size_t stride,
                              int32_t x, int32_t y, int32_t width, int32_t rows) {
  Band *band = find_band(band_index);
  if (band == nullptr)
    band = open_band(band_index);
  if (band == nullptr) {
    // No memory for a band: the piece goes on as it came.
    out_.write_rect(pixels, stride, x, y, width, rows);
    return;
  }
  band->last_touch = ++clock_;

  const int32_t top = band_top(band_index);
  const size_t bpp = size_t(layout_.bpp);
  for (int32_t r = 0; r < rows; ++r)
    memcpy(band->pixels.get() + size_t(y - top + r) * band_stride() + size_t(x) * bpp,
           pixels + size_t(r) * stride, size_t(width) * bpp);

  // Rows of one sub-image come one after another: they make one piece.
  Piece *last = band->pieces.empty() ? nullptr : &band->pieces.back();
  if (last != nullptr && last->x == x && last->width == width && last->y + last->rows == y)
    last->rows += rows;
  else
    band->pieces.push_back(Piece{x, y, width, rows});

  const int32_t first = x / layout_.tile_width;
  // The last pixel decides, so a piece ending on a tile edge does not touch the next column. With
  // tiles of 64, x = 48 and width 160 reach columns 0 to 3 and add 16, 64, 64 and 16 pixels per
  // row.
  const int32_t last_column = (x + width - 1) / layout_.tile_width;
  for (int32_t c = first; c <= last_column; ++c) {
    const int32_t left = std::max(x, c * layout_.tile_width);
    const int32_t right = std::min(x + width, c * layout_.tile_width + column_width(c));
    band->filled[size_t(c)] += int64_t(right - left) * rows;
  }
  write_whole_columns(*band, first, last_column);
  if (band->columns_written == columns())
    close_band(band);
}

void BandCollector::write_whole_columns(Band &band, int32_t first_column, int32_t last_column) {
  const int32_t rows = rows_of_band(band.index);
  auto whole = [&](int32_t c) {
    // `filled` stays at the full count after a column is written, so `written` is what stops a
    // second write.
    return !band.written[size_t(c)] && band.filled[size_t(c)] == int64_t(column_width(c)) * rows;
  };
  for (int32_t c = first_column; c <= last_column;) {
    if (!whole(c)) {
      ++c;
      continue;
    }
    const int32_t run_start = c;
    while (c <= last_column && whole(c))
      band.written[size_t(c++)] = true;
    const int32_t x = run_start * layout_.tile_width;
    // Uses the width of the run's last column, which may be the narrow one at the picture's right
    // edge.
    const int32_t right = (c - 1) * layout_.tile_width + column_width(c - 1);
    out_.write_rect(band.pixels.get() + size_t(x) * size_t(layout_.bpp), band_stride(), x,
                    band_top(band.index), right - x, rows);
    band.columns_written += c - run_start;
  }
}

void BandCollector::spill(Band &band) {
  const int32_t top = band_top(band.index);
  const size_t bpp = size_t(layout_.bpp);
  // Goes by pieces because the buffer between them holds pixels that were not received for this
  // band.
  for (const Piece &p : band.pieces) {
    // The parts of the piece in tile columns not yet handed on, each run of
    // them in one rectangle.
    int32_t run_left = -1;
    for (int32_t c = p.x / layout_.tile_width; c <= (p.x + p.width - 1) / layout_.tile_width;
         ++c) {
      const int32_t left = std::max(p.x, c * layout_.tile_width);
      const int32_t right = std::min(p.x + p.width, c * layout_.tile_width + column_width(c));
      const bool last = right == p.x + p.width;
      if (!band.written[size_t(c)] && run_left < 0)
        run_left = left;
      // A written column ends the run at its left edge, an unwritten one carries it to its right
      // edge. With tiles of 64, a piece over 0 to 255 whose column 1 is out already gives two
      // writes: x = 0, width 64, and x = 128, width 128.
      const int32_t run_right = band.written[size_t(c)] ? left : right;
      if (run_left >= 0 && (band.written[size_t(c)] || last)) {
        out_.write_rect(band.pixels.get() + size_t(p.y - top) * band_stride() +
                            size_t(run_left) * bpp,
                        band_stride(), run_left, p.y, run_right - run_left, p.rows);
        run_left = -1;
      }
    }
  }
  // A later piece may open this band again with counts from zero. Columns that were partly out
  // cannot fill up then, so that band waits for another spill.
  close_band(&band);
}

void BandCollector::finish() {
  std::sort(open_.begin(), open_.end(),
            [](const auto &a, const auto &b) { return a->index < b->index; });
  // Each spill removes the front band through close_band, which ends the loop; after the sort the
  // bands go out from top to bottom.
  while (!open_.empty())
    spill(*open_.front());
}
