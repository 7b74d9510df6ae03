/*
 * Parses the text header with header_number, allocates the picture, then reads one row at a time
 * and brings its samples to 8 bits. The three numbers must be read in order, since each call
 * leaves the file just past the white space that ended its number; after the third, that is the
 * first sample. A failure after allocation empties the picture.
 */
#include "pictures/ppm_reader.h"

#include <cctype>
#include <new>
#include <vector>

#include "pictures/picture_memory.h"

namespace {

// The next number of the header, after white space and comments.
bool header_number(FILE *file, int64_t *value) {
  int c = std::fgetc(file);
  // Loops because white space and comments may alternate. A comment stops at its newline, which
  // the next pass skips as white space.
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
    // Checked at each digit, so v is at most 2^40 before the next multiplication and cannot
    // overflow 64 bits.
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

}  // namespace

bool read_ppm(FILE *file, const char *display_name, RgbPicture *picture, Reason *why) {
  char magic[2];
  int64_t width = 0, height = 0, maxval = 0;
  if (std::fread(magic, 1, 2, file) != 2 || magic[0] != 'P' || (magic[1] != '6' && magic[1] != '5')) {
    *why = bad_file(display_name, "not P6 or P5");
    return false;
  }
  if (!header_number(file, &width) || !header_number(file, &height) ||
      !header_number(file, &maxval) || maxval < 1 || maxval > 65535) {
    *why = bad_file(display_name, "a bad header");
    return false;
  }
  if (!allocate_picture(width, height, display_name, picture, why))
    return false;
  const int channels = magic[1] == '6' ? 3 : 1;
  const size_t sample_bytes = maxval > 255 ? 2 : 1;
  const size_t row_bytes = size_t(width) * channels * sample_bytes;
  try {
    std::vector<uint8_t> row(row_bytes);
    for (int64_t y = 0; y < height; ++y) {
      if (std::fread(row.data(), 1, row_bytes, file) != row_bytes) {
        *picture = RgbPicture{};
        *why = bad_file(display_name, "cut short");
        return false;
      }
      uint8_t *out = picture->rgb.data() + size_t{3} * width * y;
      for (size_t i = 0; i < size_t(width) * channels; ++i) {
        // Two-byte samples come high byte first, so 0x12 0x34 reads as 0x1234 on any machine.
        uint32_t v = sample_bytes == 2 ? uint32_t{row[2 * i]} << 8 | row[2 * i + 1] : row[i];
        // Samples above maxval are cut to it, which keeps the scaled result within 255.
        if (v > uint32_t(maxval))
          v = uint32_t(maxval);
        // Adding half of maxval rounds to nearest: with maxval 1000, a sample of 100 gives (25500
        // + 500) / 1000 = 26. The product stays below 2^24, so it fits in 32 bits.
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
    *why = {G_FILE_ERROR_NOMEM, format_text("Could not read '%s': not enough memory", display_name)};
    return false;
  }
  return true;
}
