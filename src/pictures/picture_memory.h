// The pixels a reader is about to fill, refused before they are allocated
// when GIMP could not hold the picture or this machine's free memory
// could not.
#pragma once

#include <cstdint>

#include "core/format/reason.h"
#include "pictures/rgb_picture.h"

// Sets the size and allocates width × height × 3 bytes. False, with
// G_FILE_ERROR_INVAL for a side beyond GIMP's limit or G_FILE_ERROR_NOMEM
// for more than the memory available now or a failed allocation.
bool allocate_picture(int64_t width, int64_t height, const char *display_name,
                      RgbPicture *picture, Reason *why);

// A lower ceiling than the memory available, for fuzzing; 0 lifts it.
void set_picture_memory_limit(uint64_t bytes);

// 16-bit samples as GIMP 2.10 reduces them to 8 bits on export: the
// nearest of the 256 levels, round(v / 257) (checked there against every
// value, for PNG and TIFF, RGB, gray and with alpha).
constexpr uint8_t reduce_16_to_8(uint32_t v) { return static_cast<uint8_t>((v * 255 + 32767) / 65535); }
