// One picture written as a PNG, TIFF, JPEG or PPM file.
#pragma once

#include "core/report/reason.h"
#include "core/save/byte_sink.h"
#include "pictures/picture_format.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

struct WriteOptions {
  int png_compression = -1;   // 0..9, -1: the writer's own default (fast and small)
  int jpeg_quality = 90;      // 0..100
  int threads = 1;            // threads one picture's compression may use (PNG)
};

// Writes the whole picture to `out` (core/save/byte_sink.h; an OutputFile
// makes it atomic). On false, `why` says what failed (G_FILE_ERROR code,
// message naming the output as `display_name`); nothing is committed.
bool write_picture(ByteSink &out, PictureFormat format, const RgbPicture &picture,
                   const WriteOptions &options, const char *display_name, Reason *why);

}  // namespace rawyuv
