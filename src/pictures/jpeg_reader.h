// JPEG through libjpeg-turbo: gray and YCbCr pictures as RGB (libjpeg's
// own conversion, as GIMP's JPEG loader takes them). CMYK and YCCK
// pictures are refused, and so is a file that ends before its last row.
#pragma once

#include <cstdio>

#include "core/format/reason.h"
#include "pictures/rgb_picture.h"

bool read_jpeg(FILE *file, const char *display_name, RgbPicture *picture, Reason *why);
