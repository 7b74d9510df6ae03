// PNG through libpng: palette expanded, gray made RGB, alpha dropped,
// 16-bit reduced as GIMP reduces it (libpng's png_set_scale_16, which
// gives round(v / 257)), interlaced files too. A header declaring more
// rows than deflate could pack into the file is refused before its pixels.
#pragma once

#include <cstdio>

#include "core/report/reason.h"
#include "pictures/picture_memory.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

bool read_png(FILE *file, PictureMemory &memory, RgbPicture *picture, Reason *why);

}  // namespace rawyuv
