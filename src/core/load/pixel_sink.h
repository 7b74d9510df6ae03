// Where a decoder puts finished pixels: a GIMP layer in the plug-in, a plain
// buffer in tests and fuzzers.
#pragma once

#include <cstdint>

#include "plugin/progress.h"

class PixelSink {
 public:
  virtual ~PixelSink() = default;
  // rows × width pixels of the sink's bytes per pixel, rows back to back,
  // for the picture rectangle at (x, y).
  virtual void put_rect(const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                        int32_t rows) = 0;
  // Pixels done over all pixels, already clamped to 0.0 .. 1.0.
  virtual void progress(double fraction) = 0;
};
