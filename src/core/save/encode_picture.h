// The writer's GIMP-free half: cuts a picture into the sub-image matrix and
// writes its rows as raw 4:2:2 bytes in file order.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"
#include "core/report/reason.h"
#include "core/save/byte_sink.h"

namespace rawyuv {

// Where the writer takes its pixels from: a GIMP drawable in a shell, a
// plain buffer in tests.
class PixelSource {
 public:
  virtual ~PixelSource() = default;
  // Fills width pixels of the source's bytes per pixel from row y, column x.
  virtual void get_row(uint8_t *pixels, int32_t x, int32_t y, int32_t width) = 0;
  // Called only when the caller asked for progress.
  virtual void progress(double fraction) = 0;
};

// The geometry a picture of picture_width × picture_height is written with:
// the matrix asked for (clamped to 1..5 each way) when it divides the
// picture evenly in both directions, else the whole picture as one image.
Geometry save_geometry(uint32_t picture_width, uint32_t picture_height, int32_t across,
                       int32_t down);

enum class EncodeResult {
  OK,
  WRITE_FAILED,  // a row was not written in full
  NO_MEMORY,     // the row buffers could not be had; nothing was written
};

// Writes every row of every sub-image of `g` in file order, in `order`, one
// stored row per write, each converted from a source row of bpp bytes a
// pixel (3 or 4 for 8-bit pixels, FLOAT_RGB_BPP for float ones:
// core/pixels/pixel_rows.h), and stops at the first row that is not written in
// full. Progress only with report_progress. On WRITE_FAILED, *write_errno
// tells why (never 0).
EncodeResult encode_picture(PixelSource &source, const Geometry &g, ByteOrder order,
                            int32_t bpp, ByteSink &out, bool report_progress, int *write_errno);

// Why a save failed, for a failed write (write_errno) or a row that could
// not be allocated (width pixels):
//   "Could not write '%s': %s"
//   "Could not write '%s': not enough memory for a row of %d pixels"
Reason encode_failure(EncodeResult result, int write_errno, int32_t width,
                      const char *display_name);

}  // namespace rawyuv
