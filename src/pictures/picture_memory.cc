#include "pictures/picture_memory.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "core/format/geometry.h"

namespace {

// What the system can give without swapping (MemAvailable), else the free
// physical memory. A header may claim any size; the pixels are zeroed as
// they are allocated, so a claim beyond this is refused before.
uint64_t available_memory() {
  if (FILE *meminfo = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo) != nullptr)
      found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(meminfo);
    if (found)
      return uint64_t{kib} * 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) : UINT64_MAX;
}

std::atomic<uint64_t> memory_limit{0};

}  // namespace

void set_picture_memory_limit(uint64_t bytes) { memory_limit = bytes; }

bool allocate_picture(int64_t width, int64_t height, const char *display_name,
                      RgbPicture *picture, Reason *why) {
  if (width <= 0 || height <= 0 || width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE) {
    *why = {G_FILE_ERROR_INVAL,
            format_text("Could not read '%s': a picture of %lld \u00d7 %lld pixels is larger than "
                        "GIMP can hold",
                        display_name, static_cast<long long>(width),
                        static_cast<long long>(height))};
    return false;
  }
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 3;
  const uint64_t limit = memory_limit;
  const bool fits = bytes <= available_memory() && (limit == 0 || bytes <= limit);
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
          format_text("Could not read '%s': not enough memory for a picture of %lld \u00d7 %lld "
                      "pixels",
                      display_name, static_cast<long long>(width), static_cast<long long>(height))};
  return false;
}
