/*
 * Maps file name extensions to picture formats, and formats to the names shown for them.
 */
#include "pictures/picture_format.h"

#include <glib.h>

namespace rawyuv {

bool picture_format_for_extension(const std::string &extension, PictureFormat *format) {
  struct Name {
    const char *extension;
    PictureFormat format;
  };
  static const Name NAMES[] = {
      {"png", PictureFormat::PNG},  {"tif", PictureFormat::TIFF}, {"tiff", PictureFormat::TIFF},
      {"jpg", PictureFormat::JPEG}, {"jpeg", PictureFormat::JPEG}, {"ppm", PictureFormat::PPM},
  };
  // The whole extension is compared, without a dot: "JPG" matches, ".jpg" does not. Without a
  // match *format keeps its old value.
  for (const Name &name : NAMES) {
    if (g_ascii_strcasecmp(extension.c_str(), name.extension) == 0) {
      *format = name.format;
      return true;
    }
  }
  return false;
}

const char *picture_format_name(PictureFormat format) {
  switch (format) {
    case PictureFormat::PNG:
      return "PNG";
    case PictureFormat::TIFF:
      return "TIFF";
    case PictureFormat::JPEG:
      return "JPEG";
    case PictureFormat::PPM:
      return "PPM";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

}  // namespace rawyuv
