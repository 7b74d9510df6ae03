// The JPEG writer through libjpeg-turbo, with GIMP's JPEG export defaults
// (checked against GIMP 3's file-jpeg-export): no chroma subsampling
// (4:4:4), optimized Huffman tables, progressive, the integer DCT; the
// quality 0..100 as GIMP's 0..1 times 100.
#pragma once

#include "core/report/reason.h"
#include "core/save/byte_sink.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

bool write_jpeg(ByteSink &out, const RgbPicture &picture, int quality, const char *display_name,
                Reason *why);

}  // namespace rawyuv
