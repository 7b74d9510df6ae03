// The writer's GIMP-free half: cuts a picture into the sub-image matrix and
// writes its rows as raw 4:2:2 bytes in file order.
#pragma once

#include <cstdint>
#include <cstdio>

#include "plugin/settings.h"

// Where the writer takes its pixels from: a GIMP drawable in the plug-in, a
// plain buffer in tests.
class PixelSource {
 public:
  virtual ~PixelSource() = default;
  // Fills width pixels of the source's bytes per pixel from row y, column x.
  virtual void get_row(uint8_t *pixels, int32_t x, int32_t y, int32_t width) = 0;
  virtual void progress(double fraction) = 0;
};

// The geometry of a written file.
struct SaveGeometry {
  int32_t width;        // of one sub-image
  int32_t height;
  int32_t subimages_x;
  int32_t subimages_y;
};

// The matrix asked for when it divides the picture evenly in both
// directions, else the whole picture as one image.
SaveGeometry save_geometry(uint32_t picture_width, uint32_t picture_height,
                           int32_t subimages_x, int32_t subimages_y);

enum class EncodeResult {
  OK,
  WRITE_FAILED,  // a row was not written in full
  NO_MEMORY,     // the row buffers could not be had; nothing was written
};

// Writes every row of every sub-image in file order, one stored row per
// fwrite, and stops at the first row that is not written in full. Byte order
// from the context's record; progress only when the context is interactive.
// On WRITE_FAILED, *write_errno tells why (never 0).
EncodeResult encode_picture(RawYuvContext *ctx, PixelSource &source,
                            const SaveGeometry &geometry, int32_t bpp, FILE *out,
                            int *write_errno);
