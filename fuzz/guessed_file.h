// Shared by the fuzz targets of what takes its geometry from the size
// guess (the thumbnail, the viewers' loaders): the bytes of a file or
// stream from an input (as it is, or a 4:3 or 16:9 picture of a size the
// guess finds, filled with the input's bytes), and the picture the plug-in
// makes of them (row by row with the row codec) to hold results against.
#pragma once

#include <cstdint>
#include <vector>

#include "core/format/geometry.h"
#include "core/format/layout.h"
#include "core/pixels/row_codec.h"
#include "fuzz_input.h"

using namespace rawyuv;

namespace rawyuv_fuzz {

// Mode 0: the rest as it is; 1 and 2: 4k x 3k or 16k x 9k pixels with
// k = the next byte % 64 + 1, its bytes the rest repeated.
inline std::vector<uint8_t> guessed_file_bytes(uint8_t mode, FuzzInput &in) {
  const uint8_t k = in.take<uint8_t>();
  std::vector<uint8_t> bytes(in.rest(), in.rest() + in.rest_size());
  if (mode != 1 && mode != 2)
    return bytes;
  const int64_t side = int64_t{k % 64} + 1;
  const int64_t size = mode == 1 ? 4 * side * 3 * side * 2 : 16 * side * 9 * side * 2;
  std::vector<uint8_t> repeated(size_t(size), 0);
  for (size_t i = 0; !bytes.empty() && i < repeated.size(); ++i)
    repeated[i] = bytes[i % bytes.size()];
  return repeated;
}

// The RGB rows of `g` (3 bytes a pixel, no padding) from the file's bytes.
inline std::vector<uint8_t> reference_rgb(const std::vector<uint8_t> &file, const Geometry &g,
                                          ByteOrder order = ByteOrder::UYVY) {
  const int64_t W = picture_width(g), H = picture_height(g);
  std::vector<uint8_t> picture(size_t(W * H * 3));
  for (int32_t ty = 0; ty < g.down; ++ty)
    for (int32_t tx = 0; tx < g.across; ++tx)
      for (int32_t r = 0; r < g.height; ++r)
        unpack_row(&picture[size_t(((int64_t{ty} * g.height + r) * W + int64_t{tx} * g.width) * 3)],
                   &file[size_t(stored_row_offset(g, tx, ty, r))], g.width, 3, order);
  return picture;
}

}  // namespace rawyuv_fuzz
