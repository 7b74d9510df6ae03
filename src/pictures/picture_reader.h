// One picture file read into 8-bit RGB.
#pragma once

#include <cstdint>

#include "core/report/reason.h"
#include "pictures/memory_hold.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

// Reads a PNG, TIFF, JPEG or PPM (found by its content, not its name)
// as the plug-in's export would take it from GIMP: alpha dropped, gray
// made RGB, 16-bit reduced to 8 as GIMP reduces it, palette expanded.
// The memory of the picture and `extra_bytes` more (what the caller does
// with it next) is held from the moment the picture's size is known, in
// *hold, which the caller keeps while it uses the picture (null: given
// back when the read returns); see picture_memory.h for what is refused.
// A kind of picture that is valid but not read here (plain-text PPM, CMYK
// JPEG, a TIFF libtiff's RGBA reader refuses) is G_FILE_ERROR_NOSYS.
bool read_picture(const char *path, RgbPicture *picture, Reason *why,
                  MemoryHold *hold = nullptr, uint64_t extra_bytes = 0);

// Whether the file begins as a PNG, TIFF, JPEG or PPM, the kinds
// read_picture reads (false too when it cannot be read at all).
bool reads_picture_kind(const char *path);

}  // namespace rawyuv
