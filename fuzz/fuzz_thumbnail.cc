// The thumbnail decode with any file bytes, any longest side and any
// size the opened input may report (a file that changed after it was
// opened): no crash; a thumbnail only where the size gives a geometry, of
// the size thumbnail_size gives; at most ROWS_PER_BOX stored rows read
// per thumbnail row; and, when the file holds the picture, every
// thumbnail pixel within the range of the decoded pixels of its box (give
// or take the rounding of the means).
//
// Input: a mode byte (0: the file is the rest as it is; 1 and 2: a 4:3 or
// 16:9 picture of k = next byte + 1, 4k x 3k or 16k x 9k pixels, its bytes
// the rest repeated), the longest side (16 bits, signed), a flags byte (bit
// 0: YUYV; bit 1: the input reports 8 more bytes than it has), then the
// bytes.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/format/geometry_guess.h"
#include "core/load/input_file.h"
#include "core/thumbnail/thumbnail_decode.h"
#include "fuzz_input.h"
#include "guessed_file.h"
#include "memory_file.h"

using namespace rawyuv;

namespace {

// Every pixel of the thumbnail against its box in the whole picture.
void check_pixels(const Thumbnail &t, const std::vector<uint8_t> &file, ByteOrder order) {
  const Geometry &g = t.geometry;
  const int64_t W = picture_width(g), H = picture_height(g);
  const std::vector<uint8_t> picture = rawyuv_fuzz::reference_rgb(file, g, order);
  for (int32_t r = 0; r < t.height; ++r)
    for (int32_t c = 0; c < t.width; ++c)
      for (int i = 0; i < 3; ++i) {
        int low = 255, high = 0;
        for (int64_t y = box_start(H, t.height, r); y < box_start(H, t.height, r + 1); ++y)
          for (int64_t x = box_start(W, t.width, c); x < box_start(W, t.width, c + 1); ++x) {
            const int v = picture[size_t((y * W + x) * 3 + i)];
            low = std::min(low, v);
            high = std::max(high, v);
          }
        const int v = t.rgb[(size_t(r) * size_t(t.width) + size_t(c)) * 3 + size_t(i)];
        FUZZ_CHECK(v >= low - 3 && v <= high + 3,
                   "pixel %d,%d channel %d is %d, its box spans %d to %d", c, r, i, v, low, high);
      }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  rawyuv_fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.take<uint8_t>();
  const int32_t longest = in.take<int16_t>();
  const uint8_t flags = in.take<uint8_t>();
  const ByteOrder order = (flags & 1) != 0 ? ByteOrder::YUYV : ByteOrder::UYVY;
  const std::vector<uint8_t> bytes = rawyuv_fuzz::guessed_file_bytes(mode, in);

  rawyuv_fuzz::MemoryFile &file = rawyuv_fuzz::memory_file();
  file.write(bytes.data(), bytes.size());
  const InputFile opened = InputFile::open(file.path());
  FUZZ_CHECK(opened.is_open(), "cannot open the memory file");
  const bool claims_more = (flags & 2) != 0;
  const rawyuv_fuzz::ClaimedSize input(opened, int64_t(bytes.size()) + (claims_more ? 8 : 0));

  const Thumbnail t = decode_thumbnail(input, longest, order);
  const GeometryGuess guess = guess_geometry(input.size());
  if (longest < 1 || longest > MAX_THUMBNAIL_SIDE) {
    FUZZ_CHECK(t.status == ThumbnailStatus::BAD_SIZE, "size %d taken", longest);
    return 0;
  }
  if (!guess.found()) {
    FUZZ_CHECK(t.status == ThumbnailStatus::NO_GEOMETRY && t.bytes_read == 0,
               "a thumbnail of %zu bytes that fit no geometry", bytes.size());
    return 0;
  }
  const Geometry &g = guess.geometry;
  FUZZ_CHECK(t.geometry == g, "another geometry than the guess");
  const ThumbnailSize expected = thumbnail_size(picture_width(g), picture_height(g), longest);
  FUZZ_CHECK(t.width == expected.width && t.height == expected.height,
             "a thumbnail of %d x %d, not %d x %d", t.width, t.height, expected.width,
             expected.height);
  FUZZ_CHECK(t.bytes_read <= int64_t{ROWS_PER_BOX} * t.height * picture_width(g) * 2,
             "read %" PRId64 " bytes for %d rows", t.bytes_read, t.height);
  if (claims_more) {
    FUZZ_CHECK(t.status == ThumbnailStatus::DONE || t.status == ThumbnailStatus::READ_FAILED,
               "a file that shrank gave status %d", int(t.status));
    if (t.status == ThumbnailStatus::READ_FAILED)
      FUZZ_CHECK(t.rgb.empty(), "pixels of a failed thumbnail");
    return 0;
  }
  FUZZ_CHECK(t.status == ThumbnailStatus::DONE, "status %d for a whole file", int(t.status));
  FUZZ_CHECK(t.rgb.size() == size_t(t.width) * size_t(t.height) * 3, "%zu bytes of pixels",
             t.rgb.size());
  check_pixels(t, bytes, order);
  return 0;
}
