// A picture that arrives as a stream whose length nobody tells (gdk-pixbuf's
// incremental loading, glycin's data stream): the raw file has no header,
// so its geometry is known only from its whole size, when the stream ends.
// The bytes are kept in one anonymous mapping that grows as they come
// (untouched capacity costs no memory); at the end the same mapping grows
// to the RGB picture and the raw rows are turned into RGB rows in place, so
// that the load holds the RGB picture and one row, never the raw picture
// beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/format/geometry.h"

namespace rawyuv::viewers {

// RGB rows, 3 × picture width bytes each, back to back, in memory of their
// own (an anonymous mapping) that goes with the block unless released.
class RgbBlock {
 public:
  RgbBlock() = default;
  RgbBlock(uint8_t *data, size_t mapped) : data_(data), mapped_(mapped) {}
  RgbBlock(RgbBlock &&other) noexcept;
  RgbBlock &operator=(RgbBlock &&other) noexcept;
  RgbBlock(const RgbBlock &) = delete;
  RgbBlock &operator=(const RgbBlock &) = delete;
  ~RgbBlock();

  uint8_t *data() const { return data_; }
  size_t mapped() const { return mapped_; }
  // The memory becomes the caller's, to be given back with unmap(data,
  // mapped) (a viewer's picture frees it when it goes).
  uint8_t *release();
  static void unmap(uint8_t *data, size_t mapped);

 private:
  uint8_t *data_ = nullptr;
  size_t mapped_ = 0;
};

struct FinishedPicture {
  Geometry geometry = NO_GEOMETRY;  // as the whole size gives it
  RgbBlock rgb;                     // the picture, when error is ""
  std::string error;
};

class StreamPicture {
 public:
  StreamPicture() = default;
  StreamPicture(const StreamPicture &) = delete;
  StreamPicture &operator=(const StreamPicture &) = delete;
  ~StreamPicture();

  // Keeps `bytes` more bytes of the stream. False, with *error, when the
  // stream has grown longer than any picture (MAX_VIEWER_PICTURE_BYTES) or
  // the memory cannot be had; the bytes so far are then dropped.
  bool append(const uint8_t *data, size_t bytes, std::string *error);

  int64_t size() const { return size_; }

  // The stream has ended: its geometry from its size, and its picture, in
  // UYVY as every viewer reads it. A size that fits no geometry is an
  // error. The kept bytes go into the result (or are dropped).
  FinishedPicture finish();

 private:
  bool reserve(size_t capacity);
  void drop();

  uint8_t *data_ = nullptr;
  size_t capacity_ = 0;  // bytes mapped
  int64_t size_ = 0;     // bytes kept
};

// The in-place step of finish(), for tests: `data` holds the raw bytes of
// `g` at its start and has room for the RGB picture; afterwards it holds
// the RGB rows.
void raw_to_rgb_in_place(uint8_t *data, const Geometry &g, ByteOrder order);

}  // namespace rawyuv::viewers
