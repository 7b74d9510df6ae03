#include "pictures/picture_memory.h"

#include <unistd.h>

#include <new>

#include "core/format/geometry.h"

bool allocate_picture(int64_t width, int64_t height, const char *display_name,
                      RgbPicture *picture, Reason *why) {
  if (width <= 0 || height <= 0 || width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE) {
    *why = {G_FILE_ERROR_INVAL,
            format_text("Could not read '%s': a picture of %lld x %lld pixels is larger than "
                        "GIMP can hold",
                        display_name, static_cast<long long>(width),
                        static_cast<long long>(height))};
    return false;
  }
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 3;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  const bool fits = pages <= 0 || page <= 0 || bytes <= uint64_t(pages) * uint64_t(page);
  try {
    if (fits) {
      picture->rgb.assign(bytes, 0);
      picture->width = static_cast<int32_t>(width);
      picture->height = static_cast<int32_t>(height);
      return true;
    }
  } catch (const std::bad_alloc &) {
  }
  *picture = RgbPicture{};
  *why = {G_FILE_ERROR_NOMEM,
          format_text("Could not read '%s': not enough memory for a picture of %lld x %lld "
                      "pixels",
                      display_name, static_cast<long long>(width), static_cast<long long>(height))};
  return false;
}
