// Checks a load makes before anything is created in GIMP.
#pragma once

#include <cstdint>

#include "plugin/settings.h"

// GIMP_MAX_IMAGE_SIZE, kept here so that this code needs no libgimp; the
// plug-in asserts at compile time that both agree.
constexpr int64_t MAX_PICTURE_SIDE = 524288;

// True when GIMP can hold the whole picture the record describes.
bool picture_fits_gimp(const RawYuvVals &vals);

// True when a file of file_size bytes holds the whole picture; a size of -1
// (not examined) never does. Bytes after the picture are allowed.
bool file_holds_picture(const RawYuvVals &vals, int64_t file_size);
