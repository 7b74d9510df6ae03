// Binary PPM (P6) and PGM (P5, gray made RGB) with any maxval up to 65535:
// maxval 255 as it is, 65535 reduced as GIMP reduces 16 bits, others
// scaled to the nearest of 0..255. Comments in the header are skipped.
// Plain-text PPM and PGM (P3, P2) and PBM bitmaps (P1, P4) are refused by
// name, and so is a header whose samples the file is too short to hold.
#pragma once

#include <cstdio>

#include "core/report/reason.h"
#include "pictures/picture_memory.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

bool read_ppm(FILE *file, PictureMemory &memory, RgbPicture *picture, Reason *why);

}  // namespace rawyuv
