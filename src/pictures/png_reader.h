// PNG through libpng: palette expanded, gray made RGB, alpha dropped,
// 16-bit reduced as GIMP reduces it (libpng's png_set_scale_16, which
// gives round(v / 257)), interlaced files too.
#pragma once

#include <cstdio>

#include "core/format/reason.h"
#include "pictures/rgb_picture.h"

bool read_png(FILE *file, const char *display_name, RgbPicture *picture, Reason *why);
