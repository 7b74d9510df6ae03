// One picture file read into 8-bit RGB.
#pragma once

#include "core/format/reason.h"
#include "pictures/rgb_picture.h"

// Reads a PNG, TIFF, JPEG or PPM (found by its content, not its name)
// as the plug-in's export would take it from GIMP: alpha dropped, gray
// made RGB, 16-bit reduced to 8 as GIMP reduces it, palette expanded.
bool read_picture(const char *path, RgbPicture *picture, Reason *why);
