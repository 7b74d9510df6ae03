/*
 * Turns a binary PPM or PGM into 8-bit RGB, one row at a time through a single buffer. read_ppm
 * parses the header, puts the dimensions to PictureMemory and compares the bytes needed with the
 * file's length before it starts the picture. A refusal up to that point leaves the picture
 * untouched; a failure while rows are read resets it to an empty one.
 */
#include "pictures/ppm_reader.h"

#include <new>
#include <string>
#include <vector>

#include "pictures/picture_memory.h"
#include "pictures/pnm_header.h"
#include "pictures/stop_check.h"

namespace rawyuv {

namespace {

Reason bad_file(const char *display_name, const char *what) {
  return {G_FILE_ERROR_FAILED,
          format_text("Could not read '%s': not a valid PPM file (%s)", display_name, what)};
}

// The plain-text and bitmap kinds by name, which are not read.
const char *unread_kind(int kind) {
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
  const long start = std::ftell(file);
  PnmHeader header;
  const PnmHeaderRead got = read_pnm_header(file, &header);
  if (got == PnmHeaderRead::NOT_PNM) {
    // Another kind of the family is named; anything else is no PPM.
    const char *kind = nullptr;
    // Parsing has moved past the magic, so it is read again from the remembered start. A file that
    // cannot seek gets the general message instead.
    if (start >= 0 && std::fseek(file, start, SEEK_SET) == 0 && std::fgetc(file) == 'P')
      kind = unread_kind(std::fgetc(file));
    if (kind != nullptr)
      *why = {G_FILE_ERROR_NOSYS,
              format_text("Could not read '%s': %s, which is not read; only binary PPM (P6) and "
                          "PGM (P5)",
                          display_name, kind)};
    else
      *why = bad_file(display_name, "not P6 or P5");
    return false;
  }
  const int64_t width = header.width, height = header.height, maxval = header.maxval;
  if (got != PnmHeaderRead::OK || maxval < 1 || maxval > 65535) {
    *why = bad_file(display_name, "a bad header");
    return false;
  }
  const int channels = header.kind == '6' ? 3 : 1;
  const size_t sample_bytes = maxval > 255 ? 2 : 1;
  // Has to pass before needed is computed: the parser lets each dimension reach 2^40, and the
  // product of two such numbers would wrap in 64 bits.
  if (!memory.gimp_can_hold(width, height, why)) return false;
  // Raw samples: the file holds every one of them or is cut short.
  const long samples_at = std::ftell(file);
  // For example, 4000 x 3000 pixels of P6 with maxval 65535 need 4000 * 3000 * 3 * 2 = 72,000,000
  // bytes.
  const uint64_t needed = uint64_t(width) * uint64_t(height) * uint64_t(channels) * sample_bytes;
  if (samples_at < 0 || memory.file_bytes() < uint64_t(samples_at) + needed) {
    const std::string what = format_text(
        "cut short: %lld \u00d7 %lld pixels need %llu bytes after the header, the file has %lld",
        static_cast<long long>(width), static_cast<long long>(height),
        static_cast<unsigned long long>(needed),
        static_cast<long long>(memory.file_bytes()) - static_cast<long long>(samples_at));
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
      // The length was compared above, but a read can still come up short, through an I/O error or
      // a file that has shrunk since.
      if (std::fread(row.data(), 1, row_bytes, file) != row_bytes) {
        *picture = RgbPicture{};
        *why = bad_file(display_name, "cut short");
        return false;
      }
      uint8_t *out = memory.rows(picture, y, y + 1);
      for (size_t i = 0; i < size_t(width) * channels; ++i) {
        // Two-byte samples have the high byte first: 0x12 0x34 is 0x1234.
        uint32_t v = sample_bytes == 2 ? uint32_t{row[2 * i]} << 8 | row[2 * i + 1] : row[i];
        // A sample above maxval would scale past 255 and wrap in the cast: with maxval 100, a raw
        // 200 would give 510, stored as 254.
        if (v > uint32_t(maxval))
          v = uint32_t(maxval);
        // Adding half of maxval before dividing rounds to the nearest: with maxval 100, 50 gives
        // (12750 + 50) / 100 = 128. As v is at most 65534 in that branch, v * 255 fits in 32 bits.
        const uint8_t level =
            maxval == 255     ? static_cast<uint8_t>(v)
            : maxval == 65535 ? reduce_16_to_8(v)
                              : static_cast<uint8_t>((v * 255 + uint32_t(maxval) / 2) / maxval);
        // For gray there is one sample a pixel, so i counts pixels and the output triple starts at
        // 3 * i.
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

}  // namespace rawyuv
