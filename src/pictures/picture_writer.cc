#include "pictures/picture_writer.h"

#include <algorithm>

#include "pictures/png_writer.h"
#include "pictures/ppm_writer.h"

bool write_picture(ByteSink &out, PictureFormat format, const RgbPicture &picture,
                   const WriteOptions &options, const char *display_name, Reason *why) {
  switch (format) {
    case PictureFormat::PNG:
      return write_png(out, picture, options.png_compression, std::max(options.threads, 1),
                       display_name, why);
    case PictureFormat::PPM:
      return write_ppm(out, picture, display_name, why);
    case PictureFormat::TIFF:
    case PictureFormat::JPEG:
      break;
  }
  *why = {G_FILE_ERROR_FAILED, format_text("Could not write '%s': no %s writer yet", display_name,
                                           picture_format_name(format))};
  return false;
}
