// JPEG through libjpeg-turbo: gray and YCbCr pictures as RGB (libjpeg's
// own conversion, as GIMP's JPEG loader takes them). CMYK and YCCK
// pictures are refused, and so is a file that ends before its last row,
// a Huffman-coded header declaring more blocks than its file has bits, and
// a progressive file of more than 500 scans.
#pragma once

#include <cstdio>

#include "core/report/reason.h"
#include "pictures/picture_memory.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

bool read_jpeg(FILE *file, PictureMemory &memory, RgbPicture *picture, Reason *why);

}  // namespace rawyuv
