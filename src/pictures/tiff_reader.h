// TIFF through libtiff, the first image of the file. Strips of 8- or
// 16-bit RGB or gray (min-is-black), with or without alpha or other extra
// samples, interleaved or in planes, are read sample by sample: gray made
// RGB, extra samples dropped, 16 bits reduced as GIMP reduces them. Every
// other kind (tiles, palettes, YCbCr, CMYK, fewer bits, min-is-white)
// goes through libtiff's RGBA reader, which takes colours with an
// associated alpha as they are stored (premultiplied).
#pragma once

#include <cstdio>

#include "core/format/reason.h"
#include "pictures/rgb_picture.h"

bool read_tiff(FILE *file, const char *display_name, RgbPicture *picture, Reason *why);
