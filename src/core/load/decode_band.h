// What both decoders share: the cut of a picture into the full-width bands
// its sink asks for, the cut of each band into pieces (the rows of one matrix
// column of the band that lie in one sub-image, found by their offsets in
// the file), and the reading and converting of one piece into its band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/format/geometry.h"
#include "core/load/decode_result.h"
#include "core/load/input_file.h"

namespace rawyuv {

// Stored rows of one sub-image that a piece holds at most.
constexpr int32_t PIECE_HEIGHT = 64;

// A read buffer holds this much stored data at most, unless one stored
// row is longer: a piece of wide rows has fewer of them.
constexpr int64_t RAW_BUFFER_BYTES = 64 * 1024;

// A geometry with pixels to decode: every field 1 or more.
constexpr bool has_pixels(const Geometry &g) {
  return g.width > 0 && g.height > 0 && g.across > 0 && g.down > 0;
}

// Whether bands and pieces can count the picture's rows and columns in 32
// bits; GIMP's pictures always can.
constexpr bool fits_band_cut(const Geometry &g) {
  return picture_width(g) <= INT32_MAX && picture_height(g) <= INT32_MAX;
}

// The bands of one picture.
struct BandCut {
  int32_t band_rows;  // rows of every band but the last
  int32_t bands;      // how many bands the picture has
  int32_t height;     // picture rows
  int64_t row_bytes;  // bytes of one picture row of pixels: picture width × bpp
};

// The cut for a sink that asks for `asked_rows` rows a band, brought into
// 1 .. the picture's height. Only for a geometry with pixels.
BandCut cut_into_bands(const Geometry &g, int32_t bpp, int32_t asked_rows);

constexpr int32_t band_top(const BandCut &cut, int32_t band) { return band * cut.band_rows; }
constexpr int32_t rows_in_band(const BandCut &cut, int32_t band) {
  return cut.height - band_top(cut, band) < cut.band_rows ? cut.height - band_top(cut, band)
                                                          : cut.band_rows;
}
// Bytes of one band's pixels.
constexpr int64_t band_bytes(const BandCut &cut) { return cut.row_bytes * cut.band_rows; }

// Rows of one sub-image in one band, in one matrix column.
struct BandPiece {
  int32_t band;
  int32_t x;            // picture column of the piece's first pixel: sub-image width × column
  int32_t y;            // picture row of the piece's first row
  int32_t rows;
  int32_t width;        // pixels per row: the sub-image width
  int64_t file_offset;  // of the piece's first stored row; files reach past 2 GiB
};

// Walks the pieces of a picture in the order the bands are handed over: band
// after band, within a band the matrix columns left to right, within a
// column the rows top to bottom, cut where a sub-image ends and where a
// sub-image row is a multiple of `piece_rows`.
class PieceWalk {
 public:
  PieceWalk(const Geometry &g, const BandCut &cut, int32_t piece_rows);

  bool done() const { return band_ >= cut_.bands; }
  // The band of the next piece (cut.bands once done).
  int32_t band() const { return band_; }
  // The next piece, then moves on past it. Only when not done.
  BandPiece next();

 private:
  Geometry g_;
  BandCut cut_;
  int32_t piece_rows_;
  int32_t band_ = 0;
  int32_t column_ = 0;
  int32_t y_ = 0;
};

// Pieces in one band.
int32_t pieces_in_band(const Geometry &g, const BandCut &cut, int32_t piece_rows, int32_t band);

// A read buffer for the stored rows of a piece.
class RawRows {
 public:
  // Room for `rows` stored rows of `width` pixels; empty (no room) when the
  // memory cannot be had.
  RawRows(int32_t width, int32_t rows);
  bool ok() const { return bytes_ != nullptr; }
  int32_t rows() const { return rows_; }
  uint8_t *data() const { return bytes_.get(); }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  int32_t rows_;
};

// Rows of a piece for sub-images of width `width`: PIECE_HEIGHT, fewer when
// that many rows would not fit RAW_BUFFER_BYTES, at least 1.
int32_t piece_rows_for(int32_t width);

// Reads a piece's stored rows at their offset and converts them into `band`,
// the pixels of the piece's band (rows cut.row_bytes apart). `raw` holds at
// least piece.rows rows. READ_FAILED when any of its bytes cannot be had.
DecodeResult decode_piece(const InputFile &in, const BandPiece &piece, const BandCut &cut,
                        ByteOrder order, int32_t bpp, uint8_t *band, RawRows &raw);

// A buffer for one band's pixels, or null when the memory cannot be had.
std::unique_ptr<uint8_t[]> band_buffer(const BandCut &cut);

}  // namespace rawyuv
