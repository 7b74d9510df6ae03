// The PPM writer: binary P6, maxval 255, the rows as they are.
#pragma once

#include "core/report/reason.h"
#include "core/save/byte_sink.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

bool write_ppm(ByteSink &out, const RgbPicture &picture, const char *display_name, Reason *why);

}  // namespace rawyuv
