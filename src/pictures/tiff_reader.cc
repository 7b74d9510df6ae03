#include "pictures/tiff_reader.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pictures/memory_hold.h"
#include "pictures/picture_memory.h"
#include "pictures/stop_check.h"
#include "pictures/tiff_messages.h"

namespace rawyuv {

namespace {

struct TiffClose {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
// The most libtiff may take at once for a file of `file_bytes`.
tmsize_t single_allocation_ceiling(uint64_t file_bytes) {
  constexpr uint64_t DEFLATE_MOST_RATIO = 1032, FLOOR = 256 << 20;
  uint64_t bytes = std::max(FLOOR, file_bytes * DEFLATE_MOST_RATIO);
  bytes = std::min(bytes, memory_room_for_holds());
  return static_cast<tmsize_t>(std::min<uint64_t>(bytes, INT64_MAX));
}

// Whether the strips or tiles fit the file side by side: each one's bytes
// are its own, so their counts add up to no more than the file. Offsets
// that share one stretch of data (24,414 tiles of 256² all on one deflate
// tile, in 197 KB) would decode the same bytes again and again into a
// picture the file does not hold.
bool data_fits_file(TIFF *tiff, uint64_t file_bytes) {
  const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    total += TIFFGetStrileByteCount(tiff, i);
    if (total > file_bytes) return false;
  }
  return true;
}

// The member types must match what libtiff stores for these tags, because TIFFGetField writes
// through untyped pointers.
struct Layout {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, format = 1;
};

// Ends the read when a stop is asked for (kept apart from libtiff's
// errors, which name a bad file).
struct ReadStop {
  bool stopped = false;
  bool check() { return stopped = stopped || stop_asked(); }
};

bool read_by_samples(TIFF *tiff, const Layout &l, PictureMemory &memory, RgbPicture *picture,
                     ReadStop *stop) {
  const bool gray = l.photometric == PHOTOMETRIC_MINISBLACK;
  const bool separate = l.planar == PLANARCONFIG_SEPARATE;
  const int channels = gray ? 1 : 3;
  const size_t bytes = l.bits / 8;
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)));
  if (line.size() < size_t{l.width} * bytes * (separate ? 1 : l.samples))
    return false;
  for (int c = 0; c < channels; ++c) {
    for (uint32_t y = 0; y < l.height; ++y) {
      if (stop->check()) return false;
      // Interleaved: one line holds every sample; in planes, one line each.
      if ((separate || c == 0) &&
          TIFFReadScanline(tiff, line.data(), y, static_cast<uint16_t>(separate ? c : 0)) < 0)
        return false;
      uint8_t *out = memory.rows(picture, y, y + 1);  // grown with the first plane
      const int first = separate ? c : 0, last = separate ? c + 1 : channels;
      for (int k = first; k < last; ++k) {
        for (uint32_t x = 0; x < l.width; ++x) {
          const size_t at = (separate ? x : size_t{x} * l.samples + k) * bytes;
          uint8_t v = line[at];
          if (bytes == 2) {
            uint16_t word;
            std::memcpy(&word, &line[at], 2);  // libtiff gives the machine's order
            v = reduce_16_to_8(word);
          }
          if (gray)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
          else
            out[3 * x + k] = v;
        }
      }
    }
    if (!separate) break;  // every channel came with its line
  }
  return true;
}

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage *image) const { TIFFRGBAImageEnd(image); }
};

// libtiff's RGBA reader, a band of whole strips or tiles at a time, so
// that the picture grows as its data is decoded and a stop is seen between
// bands; it stops at the first error rather than fill what it could not
// read.
// The rows libtiff's RGBA reader decodes together: a strip's, a tile's.
uint32_t rgba_band_rows(TIFF *tiff, uint32_t height) {
  uint32_t band = 0;
  if (TIFFIsTiled(tiff)) TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
  else TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
  return band == 0 || band > height ? height : band;
}

bool read_through_rgba(TIFF *tiff, const Layout &l, PictureMemory &memory, RgbPicture *picture,
                       ReadStop *stop, std::string *unread_kind) {
  TIFFRGBAImage image;
  char message[1024];
  if (!TIFFRGBAImageOK(tiff, message)) {
    *unread_kind = message;
    return false;
  }
  if (!TIFFRGBAImageBegin(&image, tiff, 1, message))
    return false;
  const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
  image.req_orientation = ORIENTATION_TOPLEFT;
  const uint32_t band = rgba_band_rows(tiff, l.height);
  // Stored bottom up, each band comes flipped: the bands are read from the
  // file's end, so that the picture still grows from its top.
  const bool bottom_up = image.orientation == ORIENTATION_BOTLEFT ||
                         image.orientation == ORIENTATION_BOTRIGHT ||
                         image.orientation == ORIENTATION_LEFTBOT ||
                         image.orientation == ORIENTATION_RIGHTBOT;
  const uint32_t bands = (l.height + band - 1) / band;
  // Not cleared: its pages are touched only as libtiff decodes into them.
  const std::unique_ptr<uint32_t[]> rgba(new uint32_t[size_t{l.width} * band]);
  for (uint32_t b = 0; b < bands; ++b) {
    if (stop->check()) return false;
    const uint32_t offset = (bottom_up ? bands - 1 - b : b) * band;
    const uint32_t rows = std::min(band, l.height - offset);
    image.row_offset = static_cast<int>(offset);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, rgba.get(), l.width, rows)) return false;
    const uint32_t at = bottom_up ? l.height - offset - rows : offset;
    uint8_t *out = memory.rows(picture, at, at + rows);
    for (size_t i = 0; i < size_t{l.width} * rows; ++i) {
      out[3 * i] = static_cast<uint8_t>(TIFFGetR(rgba[i]));
      out[3 * i + 1] = static_cast<uint8_t>(TIFFGetG(rgba[i]));
      out[3 * i + 2] = static_cast<uint8_t>(TIFFGetB(rgba[i]));
    }
  }
  return true;
}

// The file opened for reading. "m": read, never mapped, since a
// mapping's pages past the end of a file cut short while it is read are
// SIGBUS, where a read ends with an error. Only uncompressed tiles are read
// mapped: libtiff 4.5 reads one unmapped only into a buffer of its exact
// size, which its RGBA reader does not give ("Invalid tile byte count for
// tile 0. Expected 768, got 1024"). TIFFClose closes the descriptor.
TIFF *open_tiff(FILE *file, const char *display_name, TIFFOpenOptions *options) {
  int fd = dup(fileno(file));
  if (fd < 0) return nullptr;
  TIFF *tiff = TIFFFdOpenExt(fd, display_name, "rm", options);
  if (tiff == nullptr) {
    close(fd);
    return nullptr;
  }
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFIsTiled(tiff) || compression != COMPRESSION_NONE) return tiff;
  TIFFClose(tiff);
  fd = dup(fileno(file));
  if (fd < 0) return nullptr;
  lseek(fd, 0, SEEK_SET);
  tiff = TIFFFdOpenExt(fd, display_name, "r", options);
  if (tiff == nullptr) close(fd);
  return tiff;
}

}  // namespace

bool read_tiff(FILE *file, PictureMemory &memory, RgbPicture *picture, Reason *why) {
  const char *display_name = memory.display_name();
  TiffMessages messages;
  const TiffOptions options = tiff_options_keeping(&messages);
  if (!options) {
    *why = memory.no_memory();
    return false;
  }
  // libtiff's own ceiling for each buffer it takes (a strip or tile
  // decoded whole, its raw bytes): no more than the file's data could
  // fill at deflate's best, and never beyond what the process may take.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), single_allocation_ceiling(memory.file_bytes()));
  std::unique_ptr<TIFF, TiffClose> tiff(open_tiff(file, display_name, options.get()));
  Layout l;
  ReadStop stop;
  std::string unread_kind;  // a kind libtiff's RGBA reader does not read, and why
  bool ok = tiff != nullptr && TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &l.width) == 1 &&
            TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &l.height) == 1;
  if (ok) {
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &l.format);
    if (TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &l.photometric) != 1)
      l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    const bool by_samples =
        !TIFFIsTiled(tiff.get()) && (l.bits == 8 || l.bits == 16) &&
        l.format == SAMPLEFORMAT_UINT &&
        ((l.photometric == PHOTOMETRIC_RGB && l.samples >= 3) ||
         (l.photometric == PHOTOMETRIC_MINISBLACK && l.samples >= 1));
    const uint64_t band_bytes =
        by_samples ? 0 : uint64_t{l.width} * rgba_band_rows(tiff.get(), l.height) * 4;
    if (!memory.gimp_can_hold(l.width, l.height, why))
      return false;
    if (!data_fits_file(tiff.get(), memory.file_bytes())) {
      *why = memory.cannot_hold(l.width, l.height);
      return false;
    }
    if (!memory.start(l.width, l.height, band_bytes, picture, why))
      return false;
    try {
      ok = by_samples ? read_by_samples(tiff.get(), l, memory, picture, &stop)
                      : read_through_rgba(tiff.get(), l, memory, picture, &stop, &unread_kind);
    } catch (const std::bad_alloc &) {
      *picture = RgbPicture{};
      *why = memory.no_memory();
      return false;
    }
  }
  if (ok)
    return true;
  *picture = RgbPicture{};
  if (stop.stopped) {
    *why = memory.stopped();
    return false;
  }
  if (!unread_kind.empty()) {
    *why = {G_FILE_ERROR_NOSYS, format_text("Could not read '%s': a TIFF file of a kind that is not "
                                            "read (%s)",
                                            display_name, unread_kind.c_str())};
    return false;
  }
  *why = {G_FILE_ERROR_FAILED,
          format_text("Could not read '%s': not a valid TIFF file (%s)", display_name,
                      messages.error.empty() ? "no picture" : messages.error.c_str())};
  return false;
}

}  // namespace rawyuv
