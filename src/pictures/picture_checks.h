// What every writer checks first and how each reports a failed write.
#pragma once

#include "core/report/reason.h"
#include "core/save/byte_sink.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

// A picture of positive width and height holding width × height × 3 bytes.
bool check_picture(const RgbPicture &picture, const char *display_name, Reason *why);

// "Could not write 'NAME': <the sink's errno as text>" (EIO when it has none).
Reason write_error(const ByteSink &out, const char *display_name);
Reason write_error_number(int error_number, const char *display_name);

}  // namespace rawyuv
