// TIFF through libtiff, the first image of the file. Strips of 8- or
// 16-bit RGB or gray (min-is-black), with or without alpha or other extra
// samples, interleaved or in planes, are read sample by sample: gray made
// RGB, extra samples dropped, 16 bits reduced as GIMP reduces them. Every
// other kind (tiles, palettes, YCbCr, CMYK, fewer bits, min-is-white)
// goes through libtiff's RGBA reader, which takes colours with an
// associated alpha as they are stored (premultiplied), a band of strips or
// tiles at a time, ending at the first strip or tile it cannot read. The
// picture's rows are allocated as they are decoded; libtiff's own limit
// on a single allocation keeps its buffers to what the file could fill.
#pragma once

#include <cstdio>

#include "core/report/reason.h"
#include "pictures/picture_memory.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

bool read_tiff(FILE *file, PictureMemory &memory, RgbPicture *picture, Reason *why);

}  // namespace rawyuv
