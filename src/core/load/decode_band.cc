#include "core/load/decode_band.h"

#include <algorithm>
#include <new>

#include "core/format/layout.h"
#include "core/pixels/pixel_rows.h"

namespace rawyuv {

namespace {

// Rows of the piece that starts at picture row y of a band ending at
// `bottom`: up to the sub-image's end and the next multiple of piece_rows
// within it.
int32_t piece_rows_at(const Geometry &g, int32_t piece_rows, int32_t y, int32_t bottom) {
  const int64_t r = y % g.height;
  const int64_t chunk_end = std::min<int64_t>(g.height, (r / piece_rows + 1) * piece_rows);
  return static_cast<int32_t>(std::min<int64_t>(chunk_end - r, bottom - y));
}

}  // namespace

BandCut cut_into_bands(const Geometry &g, int32_t bpp, int32_t asked_rows) {
  const int32_t height = static_cast<int32_t>(picture_height(g));
  const int32_t rows = std::clamp(asked_rows, 1, height);
  return BandCut{rows, static_cast<int32_t>((int64_t{height} + rows - 1) / rows), height,
                 picture_width(g) * bpp};
}

PieceWalk::PieceWalk(const Geometry &g, const BandCut &cut, int32_t piece_rows)
    : g_(g), cut_(cut), piece_rows_(std::max(piece_rows, 1)) {}

BandPiece PieceWalk::next() {
  const int32_t top = band_top(cut_, band_);
  const int32_t bottom = top + rows_in_band(cut_, band_);
  const int32_t rows = piece_rows_at(g_, piece_rows_, y_, bottom);
  const BandPiece piece{band_,
                    g_.width * column_,
                    y_,
                    rows,
                    g_.width,
                    stored_row_offset(g_, column_, y_ / g_.height, y_ % g_.height)};
  y_ += rows;
  if (y_ == bottom) {
    y_ = top;
    if (++column_ == g_.across) {
      column_ = 0;
      ++band_;
      y_ = bottom;
    }
  }
  return piece;
}

int32_t pieces_in_band(const Geometry &g, const BandCut &cut, int32_t piece_rows, int32_t band) {
  const int32_t top = band_top(cut, band);
  const int32_t bottom = top + rows_in_band(cut, band);
  int32_t per_column = 0;
  for (int32_t y = top; y < bottom; y += piece_rows_at(g, std::max(piece_rows, 1), y, bottom))
    ++per_column;
  return per_column * g.across;
}

RawRows::RawRows(int32_t width, int32_t rows)
    : bytes_(new (std::nothrow) uint8_t[static_cast<size_t>(stored_row_bytes(width)) *
                                        static_cast<size_t>(rows)]),
      rows_(rows) {}

int32_t piece_rows_for(int32_t width) {
  const int64_t fit = RAW_BUFFER_BYTES / std::max<int64_t>(stored_row_bytes(width), 1);
  return static_cast<int32_t>(std::clamp<int64_t>(fit, 1, PIECE_HEIGHT));
}

DecodeResult decode_piece(const InputFile &in, const BandPiece &piece, const BandCut &cut,
                        ByteOrder order, int32_t bpp, uint8_t *band, RawRows &raw) {
  const size_t raw_row = static_cast<size_t>(stored_row_bytes(piece.width));
  int read_errno = 0;
  if (!in.read_exactly(raw.data(), raw_row * static_cast<size_t>(piece.rows), piece.file_offset,
                       &read_errno))
    return {DecodeStatus::READ_FAILED, read_errno, {}};

  const size_t band_row = static_cast<size_t>(cut.row_bytes);
  const size_t pixel_row = static_cast<size_t>(piece.width) * static_cast<size_t>(bpp);
  uint8_t *dst = band + static_cast<size_t>(piece.y - band_top(cut, piece.band)) * band_row +
                 static_cast<size_t>(piece.x) * static_cast<size_t>(bpp);
  const int64_t pixels = int64_t{piece.width} * piece.rows;
  if (piece.width % 2 == 0 && band_row == pixel_row && pixels <= INT32_MAX) {
    // One matrix column of even rows: the piece's pixels lie back to back and
    // every stored row starts a new pair, so they convert as one run.
    unpack_pixels(dst, raw.data(), static_cast<int32_t>(pixels), bpp, order);
    return decode_done();
  }
  // An odd row ends in half a pair: a run over several rows would pair the
  // last pixel of a row with the first of the next.
  for (int32_t r = 0; r < piece.rows; ++r)
    unpack_pixels(dst + static_cast<size_t>(r) * band_row,
               raw.data() + static_cast<size_t>(r) * raw_row, piece.width, bpp, order);
  return decode_done();
}

std::unique_ptr<uint8_t[]> band_buffer(const BandCut &cut) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow)
                                        uint8_t[static_cast<size_t>(band_bytes(cut))]);
}

}  // namespace rawyuv
