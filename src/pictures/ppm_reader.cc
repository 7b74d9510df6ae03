#include "pictures/ppm_reader.h"

#include <new>
#include <vector>

#include "pictures/picture_memory.h"
#include "pictures/pnm_header.h"

namespace {

Reason bad_file(const char *display_name, const char *what) {
  return {G_FILE_ERROR_FAILED,
          format_text("Could not read '%s': not a valid PPM file (%s)", display_name, what)};
}

}  // namespace

bool read_ppm(FILE *file, const char *display_name, RgbPicture *picture, Reason *why) {
  PnmHeader header;
  const PnmHeaderRead got = read_pnm_header(file, &header);
  if (got == PnmHeaderRead::NOT_PNM) {
    *why = bad_file(display_name, "not P6 or P5");
    return false;
  }
  const int64_t width = header.width, height = header.height, maxval = header.maxval;
  if (got != PnmHeaderRead::OK || maxval < 1 || maxval > 65535) {
    *why = bad_file(display_name, "a bad header");
    return false;
  }
  if (!allocate_picture(width, height, display_name, picture, why))
    return false;
  const int channels = header.kind == '6' ? 3 : 1;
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
    *why = {G_FILE_ERROR_NOMEM, format_text("Could not read '%s': not enough memory", display_name)};
    return false;
  }
  return true;
}
