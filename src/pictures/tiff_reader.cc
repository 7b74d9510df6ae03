/*
 * Reads a TIFF by one of two routes: plain 8- or 16-bit gray and RGB scanlines are copied sample
 * by sample, and other layouts go through libtiff's own RGBA conversion. read_tiff opens the file,
 * gathers the tags into a Layout, allocates the picture and picks the route. Both routes fill a
 * picture that already has its full size, and a false from either empties it again.
 */
#include "pictures/tiff_reader.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pictures/picture_memory.h"
#include "pictures/tiff_messages.h"

namespace {

struct TiffClose {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
// The member types must match what libtiff stores for these tags, because TIFFGetField writes
// through untyped pointers.
struct Layout {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, format = 1;
};

bool read_by_samples(TIFF *tiff, const Layout &l, RgbPicture *picture) {
  const bool gray = l.photometric == PHOTOMETRIC_MINISBLACK;
  const bool separate = l.planar == PLANARCONFIG_SEPARATE;
  const int channels = gray ? 1 : 3;
  const size_t bytes = l.bits / 8;
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)));
  // The loops below index the line by the tags' width and samples, so a shorter scanline is
  // refused before anything is read from it.
  if (line.size() < size_t{l.width} * bytes * (separate ? 1 : l.samples))
    return false;
  for (uint32_t y = 0; y < l.height; ++y) {
    uint8_t *out = picture->rgb.data() + size_t{3} * l.width * y;
    for (int c = 0; c < channels; ++c) {
      // Interleaved: one line holds every sample; in planes, one line each.
      if ((separate || c == 0) &&
          TIFFReadScanline(tiff, line.data(), y, static_cast<uint16_t>(separate ? c : 0)) < 0)
        return false;
      for (uint32_t x = 0; x < l.width; ++x) {
        // Offset of the sample in bytes. Interleaved with 4 samples of 16 bits, green (c = 1) of
        // pixel 2 is at (2 × 4 + 1) × 2 = 18. Samples beyond the channels, such as alpha, are
        // stepped over.
        const size_t at = (separate ? x : size_t{x} * l.samples + c) * bytes;
        uint8_t v = line[at];
        if (bytes == 2) {
          uint16_t word;
          std::memcpy(&word, &line[at], 2);  // libtiff gives the machine's order
          v = reduce_16_to_8(word);
        }
        if (gray)
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        else
          out[3 * x + c] = v;
      }
    }
  }
  return true;
}

// Needs a second buffer of 4 bytes a pixel for the whole picture beside the picture itself;
// running out of memory for it is caught in read_tiff.
bool read_through_rgba(TIFF *tiff, const Layout &l, RgbPicture *picture) {
  std::vector<uint32_t> rgba(size_t{l.width} * l.height);
  // The top-left orientation makes libtiff deliver the top row first, as the picture stores it.
  if (!TIFFReadRGBAImageOriented(tiff, l.width, l.height, rgba.data(), ORIENTATION_TOPLEFT, 0))
    return false;
  for (size_t i = 0; i < rgba.size(); ++i) {
    picture->rgb[3 * i] = static_cast<uint8_t>(TIFFGetR(rgba[i]));
    picture->rgb[3 * i + 1] = static_cast<uint8_t>(TIFFGetG(rgba[i]));
    picture->rgb[3 * i + 2] = static_cast<uint8_t>(TIFFGetB(rgba[i]));
  }
  return true;
}

}  // namespace

bool read_tiff(FILE *file, const char *display_name, RgbPicture *picture, Reason *why) {
  // Declared before the TIFF handle, so it is destroyed after it: closing the file may still
  // report an error into it.
  TiffMessages messages;
  const TiffOptions options = tiff_options_keeping(&messages);
  // A duplicate, because TIFFClose closes the descriptor it was given, while the caller's FILE
  // must keep its own.
  const int fd = options ? dup(fileno(file)) : -1;
  if (fd < 0) {
    *why = {G_FILE_ERROR_NOMEM, format_text("Could not read '%s': not enough memory", display_name)};
    return false;
  }
  // TIFFClose closes the descriptor; a failed open leaves it open.
  std::unique_ptr<TIFF, TiffClose> tiff(TIFFFdOpenExt(fd, display_name, "r", options.get()));
  if (!tiff)
    close(fd);
  Layout l;
  bool ok = tiff != nullptr && TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &l.width) == 1 &&
            TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &l.height) == 1;
  if (ok) {
    // The defaulted form fills in the standard's value when a tag is absent, such as one sample a
    // pixel.
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &l.format);
    // This tag has no default, so its absence is settled by the sample count: three or more are
    // taken as RGB, fewer as gray.
    if (TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &l.photometric) != 1)
      l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Returns at once so that the reason set by allocate_picture is not replaced by the general
    // one at the end.
    if (!allocate_picture(l.width, l.height, display_name, picture, why))
      return false;
    // Tiled files have no scanlines to read, and the sample loop handles only whole unsigned bytes
    // or 16-bit words with black at zero. A palette or a 1-bit picture therefore takes the RGBA
    // route.
    const bool by_samples =
        !TIFFIsTiled(tiff.get()) && (l.bits == 8 || l.bits == 16) &&
        l.format == SAMPLEFORMAT_UINT &&
        ((l.photometric == PHOTOMETRIC_RGB && l.samples >= 3) ||
         (l.photometric == PHOTOMETRIC_MINISBLACK && l.samples >= 1));
    try {
      ok = by_samples ? read_by_samples(tiff.get(), l, picture)
                      : read_through_rgba(tiff.get(), l, picture);
    } catch (const std::bad_alloc &) {
      *picture = RgbPicture{};
      *why = {G_FILE_ERROR_NOMEM,
              format_text("Could not read '%s': not enough memory", display_name)};
      return false;
    }
  }
  if (ok)
    return true;
  *picture = RgbPicture{};
  *why = {G_FILE_ERROR_FAILED,
          format_text("Could not read '%s': not a valid TIFF file (%s)", display_name,
                      messages.error.empty() ? "no picture" : messages.error.c_str())};
  return false;
}
