/*
 * Compares a picture's size with its byte count, and turns an errno value into the Reason a failed
 * write reports.
 */
#include "pictures/picture_checks.h"

#include <cerrno>

namespace rawyuv {

bool check_picture(const RgbPicture &picture, const char *display_name, Reason *why) {
  // The signs are tested first, so no negative side reaches the unsigned product. A 4 × 2 picture
  // must hold exactly 24 bytes; more is refused as well as less.
  if (picture.width > 0 && picture.height > 0 &&
      picture.rgb.size() == size_t{3} * picture.width * picture.height)
    return true;
  *why = {G_FILE_ERROR_INVAL,
          format_text("Could not write '%s': a picture of %d \u00d7 %d pixels cannot hold %zu bytes",
                      display_name, picture.width, picture.height, picture.rgb.size())};
  return false;
}

Reason write_error_number(int error_number, const char *display_name) {
  const int number = error_number != 0 ? error_number : EIO;
  return {g_file_error_from_errno(number),
          format_text("Could not write '%s': %s", display_name, g_strerror(number))};
}

Reason write_error(const ByteSink &out, const char *display_name) {
  return write_error_number(out.error_number(), display_name);
}

}  // namespace rawyuv
