// Where a decoder puts finished pixels: a GIMP layer in a shell, a plain
// picture in tests and fuzzers. Both decoders hand the picture over in
// full-width bands, top to bottom, each once: band k holds picture rows
// k × band_rows() up to the next band or the picture's bottom. A host that
// keeps pictures in tiles asks for its tile height (or a multiple of it),
// so that every band covers whole tiles and a tile is written whole, never
// fetched first to keep pixels of another band. Only the thread that called
// the decoder ever calls the sink.
#pragma once

#include <cstdint>

namespace rawyuv {

class PixelSink {
 public:
  virtual ~PixelSink() = default;

  // Rows of every band but the last; asked once, before the first band.
  // Values below 1 are taken as 1, values above the picture's height as
  // that height.
  virtual int32_t band_rows() const = 0;

  // `rows` whole picture rows from picture row `top`, back to back, each
  // picture width × bytes per pixel long. `top` is a multiple of the band
  // height; `rows` is the band height except in the last band.
  virtual void put_band(const uint8_t *pixels, int32_t top, int32_t rows) = 0;

  // Pixels done over all pixels, already clamped to 0.0 .. 1.0, after each
  // band; called only when the caller asked for progress.
  virtual void progress(double fraction) = 0;
};

}  // namespace rawyuv
