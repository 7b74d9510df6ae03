// The TIFF writer, as GIMP exports TIFF by default: 8-bit RGB,
// interleaved, uncompressed, in strips of libtiff's default size (BigTIFF
// beyond 4 GiB). libtiff writes into memory, which seeks; the whole file
// then goes to the sink.
#pragma once

#include "core/report/reason.h"
#include "core/save/byte_sink.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

bool write_tiff(ByteSink &out, const RgbPicture &picture, const char *display_name, Reason *why);

}  // namespace rawyuv
