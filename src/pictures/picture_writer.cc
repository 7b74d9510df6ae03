/*
 * Hands a picture to the writer of the chosen format, passing on only the options that writer
 * takes.
 */
#include "pictures/picture_writer.h"

#include <algorithm>

#include "pictures/jpeg_writer.h"
#include "pictures/png_writer.h"
#include "pictures/ppm_writer.h"
#include "pictures/tiff_writer.h"

namespace rawyuv {

bool write_picture(ByteSink &out, PictureFormat format, const RgbPicture &picture,
                   const WriteOptions &options, const char *display_name, Reason *why) {
  switch (format) {
    case PictureFormat::PNG:
      // A thread count of 0 or below becomes 1, while the compression level goes through
      // unchanged, -1 included.
      return write_png(out, picture, options.png_compression, std::max(options.threads, 1),
                       display_name, why);
    case PictureFormat::PPM:
      return write_ppm(out, picture, display_name, why);
    case PictureFormat::TIFF:
      return write_tiff(out, picture, display_name, why);
    case PictureFormat::JPEG:
      return write_jpeg(out, picture, options.jpeg_quality, display_name, why);
  }
  *why = {G_FILE_ERROR_INVAL, format_text("Could not write '%s': no such picture format",
                                          display_name)};
  // Reached only when format is none of the enumerators, since each case above returns.
  return false;
}

}  // namespace rawyuv
