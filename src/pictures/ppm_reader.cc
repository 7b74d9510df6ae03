#include "pictures/ppm_reader.h"

#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "pictures/picture_memory.h"
#include "pictures/stop_check.h"

namespace {

// The next number of the header, after white space and comments.
bool header_number(FILE *file, int64_t *value) {
  int c = std::fgetc(file);
  for (;;) {
    while (c != EOF && std::isspace(c))
      c = std::fgetc(file);
    if (c != '#')
      break;
    while (c != EOF && c != '\n')
      c = std::fgetc(file);
  }
  if (c == EOF || !std::isdigit(c))
    return false;
  int64_t v = 0;
  for (; c != EOF && std::isdigit(c); c = std::fgetc(file)) {
    v = v * 10 + (c - '0');
    if (v > (int64_t{1} << 40))
      return false;
  }
  *value = v;
  // Exactly one white-space byte ends the header's last number.
  return c != EOF && std::isspace(c);
}

Reason bad_file(const char *display_name, const char *what) {
  return {G_FILE_ERROR_FAILED,
          format_text("Could not read '%s': not a valid PPM file (%s)", display_name, what)};
}

// The plain-text and bitmap kinds by name, which are not read.
const char *unread_kind(char kind) {
  switch (kind) {
    case '3': return "a plain-text PPM (P3)";
    case '2': return "a plain-text PGM (P2)";
    case '1': case '4': return "a PBM bitmap (P1, P4)";
    default: return nullptr;
  }
}

}  // namespace

bool read_ppm(FILE *file, PictureMemory &memory, RgbPicture *picture, Reason *why) {
  const char *display_name = memory.display_name();
  char magic[2];
  int64_t width = 0, height = 0, maxval = 0;
  if (std::fread(magic, 1, 2, file) != 2 || magic[0] != 'P') {
    *why = bad_file(display_name, "not P6 or P5");
    return false;
  }
  if (const char *kind = unread_kind(magic[1])) {
    *why = {G_FILE_ERROR_NOSYS,
            format_text("Could not read '%s': %s, which is not read; only binary PPM (P6) and "
                        "PGM (P5)",
                        display_name, kind)};
    return false;
  }
  if (magic[1] != '6' && magic[1] != '5') {
    *why = bad_file(display_name, "not P6 or P5");
    return false;
  }
  if (!header_number(file, &width) || !header_number(file, &height) ||
      !header_number(file, &maxval) || maxval < 1 || maxval > 65535) {
    *why = bad_file(display_name, "a bad header");
    return false;
  }
  const int channels = magic[1] == '6' ? 3 : 1;
  const size_t sample_bytes = maxval > 255 ? 2 : 1;
  if (!memory.gimp_can_hold(width, height, why)) return false;
  // Raw samples: the file holds every one of them or is cut short.
  const long header = std::ftell(file);
  const uint64_t needed = uint64_t(width) * uint64_t(height) * uint64_t(channels) * sample_bytes;
  if (header < 0 || memory.file_bytes() < uint64_t(header) + needed) {
    const std::string what = format_text(
        "cut short: %lld x %lld pixels need %llu bytes after the header, the file has %lld",
        static_cast<long long>(width), static_cast<long long>(height),
        static_cast<unsigned long long>(needed),
        static_cast<long long>(memory.file_bytes()) - static_cast<long long>(header));
    *why = bad_file(display_name, what.c_str());
    return false;
  }
  if (!memory.start(width, height, 0, picture, why)) return false;
  const size_t row_bytes = size_t(width) * channels * sample_bytes;
  try {
    std::vector<uint8_t> row(row_bytes);
    for (int64_t y = 0; y < height; ++y) {
      if (stop_asked()) {
        *picture = RgbPicture{};
        *why = memory.stopped();
        return false;
      }
      if (std::fread(row.data(), 1, row_bytes, file) != row_bytes) {
        *picture = RgbPicture{};
        *why = bad_file(display_name, "cut short");
        return false;
      }
      uint8_t *out = memory.rows(picture, y, y + 1);
      for (size_t i = 0; i < size_t(width) * channels; ++i) {
        uint32_t v = sample_bytes == 2 ? uint32_t{row[2 * i]} << 8 | row[2 * i + 1] : row[i];
        if (v > uint32_t(maxval))
          v = uint32_t(maxval);
        const uint8_t level =
            maxval == 255     ? static_cast<uint8_t>(v)
            : maxval == 65535 ? reduce_16_to_8(v)
                              : static_cast<uint8_t>((v * 255 + uint32_t(maxval) / 2) / maxval);
        if (channels == 3)
          out[i] = level;
        else
          out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = level;
      }
    }
  } catch (const std::bad_alloc &) {
    *picture = RgbPicture{};
    *why = memory.no_memory();
    return false;
  }
  return true;
}
