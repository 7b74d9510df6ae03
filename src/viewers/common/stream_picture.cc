#include "viewers/common/stream_picture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "core/format/layout.h"
#include "core/pixels/row_codec.h"
#include "viewers/common/viewer_picture.h"

namespace rawyuv::viewers {

namespace {

constexpr size_t FIRST_CAPACITY = size_t{1} << 20;
constexpr int64_t RGB_BYTES = 3;

size_t page_rounded(size_t bytes) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// The sub-image rows of one band of a matrix (the `across` sub-images of a
// matrix row, each of `rows` stored rows of row_bytes), stored sub-image
// after sub-image, reordered in place into picture rows: row r of every
// sub-image, left to right, then row r + 1. A transposition of an across ×
// rows table of rows, following each cycle with one row in hand.
void band_into_picture_rows(uint8_t *band, int32_t across, int32_t rows, size_t row_bytes,
                            std::vector<uint8_t> &held) {
  const int64_t count = int64_t{across} * rows;
  if (across == 1 || count < 3)
    return;
  std::vector<bool> placed(size_t(count), false);
  const int64_t modulus = count - 1;
  for (int64_t start = 1; start < modulus; ++start) {
    if (placed[size_t(start)])
      continue;
    std::memcpy(held.data(), band + start * row_bytes, row_bytes);
    int64_t to = start;
    for (;;) {
      // The row that belongs at `to` comes from `from`.
      const int64_t from = to * rows % modulus;
      placed[size_t(to)] = true;
      if (from == start) {
        std::memcpy(band + to * row_bytes, held.data(), row_bytes);
        break;
      }
      std::memcpy(band + to * row_bytes, band + from * row_bytes, row_bytes);
      to = from;
    }
  }
}

}  // namespace

RgbBlock::RgbBlock(RgbBlock &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), mapped_(std::exchange(other.mapped_, 0)) {}

RgbBlock &RgbBlock::operator=(RgbBlock &&other) noexcept {
  if (this != &other) {
    unmap(data_, mapped_);
    data_ = std::exchange(other.data_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

RgbBlock::~RgbBlock() { unmap(data_, mapped_); }

uint8_t *RgbBlock::release() {
  mapped_ = 0;
  return std::exchange(data_, nullptr);
}

void RgbBlock::unmap(uint8_t *data, size_t mapped) {
  if (data != nullptr)
    munmap(data, mapped);
}

StreamPicture::~StreamPicture() { drop(); }

void StreamPicture::drop() {
  RgbBlock::unmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

bool StreamPicture::reserve(size_t capacity) {
  capacity = page_rounded(capacity);
  if (capacity <= capacity_)
    return true;
  void *grown = data_ == nullptr
                    ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                    : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED)
    return false;
  data_ = static_cast<uint8_t *>(grown);
  capacity_ = capacity;
  return true;
}

bool StreamPicture::append(const uint8_t *data, size_t bytes, std::string *error) {
  if (bytes == 0)
    return true;
  if (int64_t(bytes) > MAX_VIEWER_PICTURE_BYTES - size_) {
    drop();
    *error = "The stream is longer than any raw YUV 4:2:2 picture";
    return false;
  }
  const size_t needed = size_t(size_) + bytes;
  if (needed > capacity_) {
    size_t capacity = capacity_ == 0 ? FIRST_CAPACITY : capacity_;
    while (capacity < needed)
      capacity *= 2;
    if (!reserve(capacity) && !reserve(needed)) {
      drop();
      *error = "Not enough memory for the picture's bytes";
      return false;
    }
  }
  std::memcpy(data_ + size_, data, bytes);
  size_ += int64_t(bytes);
  return true;
}

FinishedPicture StreamPicture::finish() {
  FinishedPicture result;
  const ViewerGeometry found = viewer_geometry(size_);
  if (!found.found()) {
    result.error = found.error;
    drop();
    return result;
  }
  const Geometry &g = found.geometry;
  const int64_t rgb_bytes = picture_width(g) * picture_height(g) * RGB_BYTES;
  if (!reserve(size_t(rgb_bytes))) {
    drop();
    result.error = "Not enough memory for the picture";
    return result;
  }
  raw_to_rgb_in_place(data_, g, VIEWER_BYTE_ORDER);
  result.geometry = g;
  result.rgb = RgbBlock(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
  return result;
}

void raw_to_rgb_in_place(uint8_t *data, const Geometry &g, ByteOrder order) {
  const size_t stored_row = size_t(stored_row_bytes(g.width));
  const int64_t width = picture_width(g);
  const size_t raw_row = size_t(width) * 2;
  const size_t rgb_row = size_t(width) * RGB_BYTES;
  const size_t band_bytes = stored_row * size_t(g.height) * size_t(g.across);
  std::vector<uint8_t> row(raw_row);
  // Each matrix row's sub-images into picture rows first: the raw bytes of
  // a band are exactly its picture rows' bytes, in another order.
  for (int32_t ty = 0; ty < g.down; ++ty)
    band_into_picture_rows(data + ty * band_bytes, g.across, g.height, stored_row, row);
  // Then from the bottom up: RGB row r begins at 3 × width × r, at or after
  // the end of the raw rows above it (2 × width × r), so no raw row is
  // written over before it is read; row r itself is taken out first.
  for (int64_t r = picture_height(g) - 1; r >= 0; --r) {
    std::memcpy(row.data(), data + size_t(r) * raw_row, raw_row);
    uint8_t *to = data + size_t(r) * rgb_row;
    for (int32_t tx = 0; tx < g.across; ++tx)
      unpack_row(to + size_t(tx) * size_t(g.width) * RGB_BYTES, row.data() + tx * stored_row,
                 g.width, int32_t(RGB_BYTES), order);
  }
}

}  // namespace rawyuv::viewers
