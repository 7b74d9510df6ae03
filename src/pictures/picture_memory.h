// The pixels a reader fills, taken only as the file's data brings them:
// the picture's size is checked against GIMP's limit and against what the
// file can hold (each reader knows the least its format needs for a
// picture), the memory for all of it is held (memory_hold.h) before any is
// allocated, and its rows are allocated as the decoder reaches them. A
// header that claims a picture its file cannot hold, or one larger than
// the memory the process may take, is refused before its pixels are had.
#pragma once

#include <cstdint>

#include "core/report/reason.h"
#include "pictures/memory_hold.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

class PictureMemory {
 public:
  // `file_bytes`: the size of the file read. `extra_bytes` are held with
  // the picture for what the caller does with it next (its writer);
  // `hold` receives the hold, which the caller keeps while it uses the
  // picture (null: it is given back with this object).
  PictureMemory(const char *display_name, uint64_t file_bytes, uint64_t extra_bytes = 0,
                MemoryHold *hold = nullptr);

  const char *display_name() const { return display_name_; }
  uint64_t file_bytes() const { return file_bytes_; }

  // False with G_FILE_ERROR_INVAL for an empty picture or a side beyond
  // GIMP's limit; each reader asks before it weighs the size against its
  // file.
  bool gimp_can_hold(int64_t width, int64_t height, Reason *why) const;

  // Sets the picture's size, with no rows yet, once the size is one GIMP
  // can hold and the memory for the picture and `decoder_bytes` more (the
  // library's own buffers) is held. False as gimp_can_hold, or with
  // G_FILE_ERROR_NOMEM for more memory than the process may take, or
  // "stopped".
  bool start(int64_t width, int64_t height, uint64_t decoder_bytes, RgbPicture *picture,
             Reason *why);

  // Row `first` of the picture, rows up to `end` allocated (zeroed).
  uint8_t *rows(RgbPicture *picture, int64_t first, int64_t end) const;

  // "Could not read 'NAME': its N bytes cannot hold the W x H pixels it
  // declares", for a header that claims more than its format can pack in.
  Reason cannot_hold(int64_t width, int64_t height) const;
  Reason stopped() const;
  Reason no_memory() const;

 private:
  const char *display_name_;
  uint64_t file_bytes_;
  uint64_t extra_bytes_;
  MemoryHold own_;
  MemoryHold *hold_;
};

// 16-bit samples as GIMP 2.10 reduces them to 8 bits on export: the
// nearest of the 256 levels, round(v / 257) (checked there against every
// value, for PNG and TIFF, RGB, gray and with alpha).
constexpr uint8_t reduce_16_to_8(uint32_t v) { return static_cast<uint8_t>((v * 255 + 32767) / 65535); }

}  // namespace rawyuv
