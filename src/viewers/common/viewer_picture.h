// What every image viewer's loader shares, GIMP-free, on the core: the
// geometry a picture of so many bytes has (the plug-in's size guess, and
// nothing else: a viewer has no dialog and keeps no values, so a size that
// fits no geometry is an error), and the whole picture decoded into a
// viewer's own RGB buffer by the plug-in's decoders, so that a viewer shows
// the plug-in's pixels. The byte order is the camera's, UYVY.
#pragma once

#include <cstdint>
#include <string>

#include "core/format/geometry.h"
#include "core/load/input_file.h"

namespace rawyuv::viewers {

constexpr ByteOrder VIEWER_BYTE_ORDER = ByteOrder::UYVY;

// The largest byte count any geometry of the guess has: a stream longer
// than this is no picture, whatever follows.
constexpr int64_t MAX_VIEWER_PICTURE_BYTES = INT32_MAX;

struct ViewerGeometry {
  Geometry geometry;  // NO_GEOMETRY when none fits
  std::string error;  // why not, when none fits
  bool found() const { return has_size(geometry); }
};

// The geometry of a picture file or stream of exactly byte_count bytes:
//   "A raw YUV 4:2:2 picture of 1,234 bytes fits no known geometry (...)"
// when the size guess finds none.
ViewerGeometry viewer_geometry(int64_t byte_count);

// An open regular file or random-access stream of byte_count bytes and the
// rows of the picture `g` decoded from it. Returns "" when every row was
// read, else why not. `rgb` holds picture_height rows of `stride` bytes
// (at least picture_width × 3). `processors` as the plug-in's load takes
// it: 1 decodes on the calling thread, more read and convert bands on
// worker threads (read_at must then be safe from several threads).
std::string decode_whole_picture(const InputFile &input, const Geometry &g, uint8_t *rgb,
                                 int64_t stride, int32_t processors);

// Processors a viewer's load uses: the machine's, at most 8 (beyond that
// the reads, not the conversions, take the time).
int32_t viewer_processors();

}  // namespace rawyuv::viewers
