// Checks a load makes before anything is created in the host.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

// True when GIMP can hold the whole picture: each side positive and at most
// MAX_PICTURE_SIDE.
bool picture_fits_gimp(const Geometry &g);

// True when a file of file_size bytes holds the whole picture; a size of -1
// (not examined) never does. Bytes after the picture are allowed.
bool file_holds_picture(const Geometry &g, int64_t file_size);

}  // namespace rawyuv
