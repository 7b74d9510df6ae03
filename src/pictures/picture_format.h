// The picture files the GIMP-free programs write and read, and the names
// that choose them.
#pragma once

#include <string>

namespace rawyuv {

enum class PictureFormat { PNG, TIFF, JPEG, PPM };

// "png", "tif"/"tiff", "jpg"/"jpeg", "ppm" (any case) -> true and the format
bool picture_format_for_extension(const std::string &extension, PictureFormat *format);
const char *picture_format_name(PictureFormat format);   // "PNG", "TIFF", ...

}  // namespace rawyuv
