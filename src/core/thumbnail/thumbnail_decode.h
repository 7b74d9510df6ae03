// A thumbnail straight from a raw 4:2:2 file, GIMP-free, for GIMP's
// thumbnail procedures and the desktop's thumbnailer alike. The geometry is
// the one the file's size gives (never a dialog's or a kept record's: a
// thumbnail of another geometry would mislead); the picture is scaled down
// by box averages, horizontally over every pixel of the rows it reads,
// vertically over a few rows of each box, read by their offsets. Work and
// memory depend on the thumbnail and two picture rows, never on the file:
// a huge or sparse file costs its sampled rows.
#pragma once

#include <cstdint>
#include <vector>

#include "core/format/geometry.h"
#include "core/load/input_file.h"
#include "core/report/reason.h"

namespace rawyuv {

// The largest longest side a thumbnail may ask for: four times the
// desktop's largest standard size (1024), so that a thumbnail stays a few
// MiB whatever the picture.
constexpr int32_t MAX_THUMBNAIL_SIDE = 4096;

// Rows read in each box of picture rows a thumbnail row stands for, at
// most: two pairs of neighbouring rows, at a quarter and three quarters of
// the box. A pair holds both rows of any two-row pattern (interlaced
// fields, alternating lines), which a single row would turn into stripes.
constexpr int32_t ROWS_PER_BOX = 4;

struct ThumbnailSize {
  int32_t width;
  int32_t height;
};

// A picture_width × picture_height picture scaled by one factor until its
// longer side is `longest` (never up), each side rounded to nearest and at
// least 1. Both picture sides positive, longest 1 .. MAX_THUMBNAIL_SIDE.
ThumbnailSize thumbnail_size(int64_t picture_width, int64_t picture_height, int32_t longest);

// The first picture row of box `index` of `boxes` over `extent` rows or
// columns (the box ends where the next begins): index × extent / boxes.
int64_t box_start(int64_t extent, int32_t boxes, int32_t index);

// The picture rows sampled in the box [top, end): all of them when there
// are at most ROWS_PER_BOX, else two pairs of neighbours. Ascending.
std::vector<int64_t> rows_sampled(int64_t top, int64_t end);

enum class ThumbnailStatus {
  DONE,
  NOT_REGULAR,   // the input is not an open regular file (see input_refusal)
  NO_GEOMETRY,   // the file's size fits no known geometry: no thumbnail
  BAD_SIZE,      // longest side outside 1 .. MAX_THUMBNAIL_SIDE
  READ_FAILED,   // a sampled row could not be read in full (error_number)
  NO_MEMORY,
};

struct Thumbnail {
  ThumbnailStatus status = ThumbnailStatus::NOT_REGULAR;
  int error_number = 0;         // READ_FAILED: errno of the read, 0 when the file ended
  Geometry geometry = NO_GEOMETRY;  // of the whole picture, as the size guess gives it
  int32_t width = 0;            // of the thumbnail
  int32_t height = 0;
  std::vector<uint8_t> rgb;     // width × height R'G'B' pixels, rows back to back
  int64_t bytes_read = 0;       // what the decode read of the file
};

// The thumbnail of `input` with its longer side `longest` (never larger
// than the picture), in `order`. Only a DONE thumbnail has pixels. Bands
// of its rows are decoded on up to `threads` threads, the same pixels
// however many.
Thumbnail decode_thumbnail(const InputFile &input, int32_t longest, ByteOrder order,
                           int threads = 1);

// Why there is no thumbnail, for a status other than DONE and NOT_REGULAR
// (input_refusal says that one), naming the file as `display_name`:
//   "Could not make a thumbnail of '%s': its size of %s bytes fits no known picture geometry"
//   "Could not make a thumbnail of '%s': the size %d is not 1 to 4096"
//   "Could not read '%s': %s" / "Could not read '%s': the file ended before the picture"
//   "Could not make a thumbnail of '%s': not enough memory"
Reason thumbnail_failure(const Thumbnail &thumbnail, int32_t longest, int64_t file_size,
                         const char *display_name);

}  // namespace rawyuv
