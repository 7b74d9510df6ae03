/*
 * Reuses one band buffer and one read buffer for the whole picture: a PieceWalk yields the pieces
 * in band order, decode_piece fills the band, and the sink gets it once the walk has moved on to
 * another band.
 */
#include "core/load/decode_sequential.h"

#include "core/load/decode_band.h"
#include "core/report/progress_fraction.h"

namespace rawyuv {

DecodeResult decode_sequential(const InputFile &in, const Geometry &g, ByteOrder order,
                               int32_t bpp, PixelSink &sink, bool report_progress) {
  if (!has_pixels(g))
    return decode_done();
  if (!fits_band_cut(g))
    return {DecodeStatus::NO_MEMORY, 0, {}};
  const BandCut cut = cut_into_bands(g, bpp, sink.band_rows());
  const double total = static_cast<double>(picture_width(g) * picture_height(g));
  double done = 0.0;

  const std::unique_ptr<uint8_t[]> band = band_buffer(cut);
  RawRows raw(g.width, piece_rows_for(g.width));
  if (!band || !raw.ok())
    return {DecodeStatus::NO_MEMORY, 0, {}};

  // Cut by the row count raw was allocated with, so no piece outgrows the read buffer.
  PieceWalk pieces(g, cut, raw.rows());
  while (!pieces.done()) {
    const int32_t current = pieces.band();
    while (!pieces.done() && pieces.band() == current) {
      // A failed piece returns before put_band, so a partly filled band never reaches the sink.
      const DecodeResult read = decode_piece(in, pieces.next(), cut, order, bpp, band.get(), raw);
      if (read.status != DecodeStatus::DONE)
        return read;
    }
    const int32_t rows = rows_in_band(cut, current);
    sink.put_band(band.get(), band_top(cut, current), rows);
    if (report_progress) {
      done += static_cast<double>(picture_width(g)) * rows;
      sink.progress(progress_fraction(done, total));
    }
  }
  return decode_done();
}

}  // namespace rawyuv
