// Where a decoder puts finished pixels: a GIMP layer or buffer in a shell,
// a plain picture in tests and fuzzers. Only the thread that called the
// decoder ever calls the sink.
#pragma once

#include <cstdint>

class PixelSink {
 public:
  virtual ~PixelSink() = default;
  // rows × width pixels of the sink's bytes per pixel, rows back to back,
  // for the picture rectangle at (x, y).
  virtual void put_rect(const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                        int32_t rows) = 0;
  // Pixels done over all pixels, already clamped to 0.0 .. 1.0; called only
  // when the caller asked for progress.
  virtual void progress(double fraction) = 0;
};
