/*
 * Checks the picture, then sends a short text header and the pixel bytes to the sink in two
 * writes.
 */
#include "pictures/ppm_writer.h"

#include <cerrno>
#include <string>

#include "pictures/picture_checks.h"

namespace rawyuv {

bool write_ppm(ByteSink &out, const RgbPicture &picture, const char *display_name, Reason *why) {
  if (!check_picture(picture, display_name, why))
    return false;
  // A 4 × 2 picture gets 11 header bytes, then 24 bytes of rows.
  const std::string header = format_text("P6\n%d %d\n255\n", picture.width, picture.height);
  if (out.write(header.data(), header.size()) &&
      out.write(picture.rgb.data(), picture.rgb.size()))
    return true;
  *why = write_error(out, display_name);
  return false;
}

}  // namespace rawyuv
