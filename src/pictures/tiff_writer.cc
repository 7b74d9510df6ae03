/*
 * Encodes the picture as a complete TIFF in a MemoryFile, then hands it to the sink in a single
 * write, so a failed encoding sends nothing. write_tiff owns both the MemoryFile and the messages;
 * write_into opens libtiff on client procedures that get the MemoryFile back as their handle.
 * Failures come back through the out_of_memory flag and libtiff's first message, from which
 * write_tiff picks the Reason.
 */
#include "pictures/tiff_writer.h"

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pictures/picture_checks.h"
#include "pictures/tiff_messages.h"

namespace rawyuv {

namespace {

// A growing file in memory for libtiff's client procedures.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  // May lie past the end of bytes after a seek; the next write then fills the gap with zeros.
  uint64_t position = 0;
  bool out_of_memory = false;
};

MemoryFile *memory(thandle_t handle) { return static_cast<MemoryFile *>(handle); }

tmsize_t read_nothing(thandle_t, void *, tmsize_t) { return 0; }

tmsize_t write_bytes(thandle_t handle, void *data, tmsize_t size) {
  MemoryFile *f = memory(handle);
  try {
    // Grows only when the write ends past the last byte: with 100 bytes held, 8 bytes at position
    // 4 overwrite in place, while 8 at position 96 make it 104.
    if (f->position + size > f->bytes.size())
      f->bytes.resize(f->position + size);
  } catch (const std::bad_alloc &) {
    // The exception must not travel through libtiff's C code, so it becomes this flag and a count
    // of 0, which libtiff takes as a failed write.
    f->out_of_memory = true;
    return 0;
  }
  std::memcpy(f->bytes.data() + f->position, data, static_cast<size_t>(size));
  f->position += size;
  return size;
}

toff_t seek_to(thandle_t handle, toff_t offset, int whence) {
  MemoryFile *f = memory(handle);
  const uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->bytes.size() : 0;
  // toff_t is unsigned, but a step back still works because the sum wraps: from position 10, an
  // offset of -4 gives 6.
  f->position = base + offset;
  return f->position;
}

int close_nothing(thandle_t) { return 0; }
toff_t size_of(thandle_t handle) { return memory(handle)->bytes.size(); }
int map_nothing(thandle_t, void **, toff_t *) { return 0; }
void unmap_nothing(thandle_t, void *, toff_t) {}

bool write_into(MemoryFile *file, TiffMessages *messages, const RgbPicture &picture) {
  const TiffOptions options = tiff_options_keeping(messages);
  if (!options)
    return false;
  const bool big = picture.rgb.size() > (uint64_t{1} << 32) - (uint64_t{1} << 20);
  TIFF *tiff = TIFFClientOpenExt("picture", big ? "w8" : "w", file, read_nothing, write_bytes,
                                 seek_to, close_nothing, size_of, map_nothing, unmap_nothing,
                                 options.get());
  if (tiff == nullptr)
    return false;
  const uint32_t width = static_cast<uint32_t>(picture.width);
  bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) == 1 &&
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height)) == 1 &&
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) == 1 &&
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1 &&
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1 &&
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
  // libtiff takes a row it may change; the picture's own rows are
  // passed, as it does not change them without compression.
  for (int32_t y = 0; ok && y < picture.height; ++y)
    ok = TIFFWriteScanline(tiff,
                           const_cast<uint8_t *>(picture.rgb.data()) + size_t{3} * width * y,
                           static_cast<uint32_t>(y), 0) == 1;
  // The flush stands first in the condition so that it runs even after a failed row. Its result
  // tells whether the pending data and the directory were written, which TIFFClose, returning
  // nothing, cannot.
  ok = TIFFFlush(tiff) == 1 && ok;
  TIFFClose(tiff);
  return ok && !file->out_of_memory;
}

}  // namespace

bool write_tiff(ByteSink &out, const RgbPicture &picture, const char *display_name, Reason *why) {
  if (!check_picture(picture, display_name, why))
    return false;
  MemoryFile file;
  TiffMessages messages;
  if (!write_into(&file, &messages, picture)) {
    // The flag is tested first, since a failed growth can leave a libtiff write error as well.
    // Open options that could not be allocated leave no message at all and count as lack of memory
    // too.
    if (file.out_of_memory || messages.error.empty())
      *why = {G_FILE_ERROR_NOMEM,
              format_text("Could not write '%s': not enough memory for the TIFF file",
                          display_name)};
    else
      *why = {G_FILE_ERROR_FAILED,
              format_text("Could not write '%s': %s", display_name, messages.error.c_str())};
    return false;
  }
  if (!out.write(file.bytes.data(), file.bytes.size())) {
    *why = write_error(out, display_name);
    return false;
  }
  return true;
}

}  // namespace rawyuv
