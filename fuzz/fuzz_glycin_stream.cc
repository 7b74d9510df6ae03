// glycin's loader's stream decode with any bytes, handed out in pieces of
// any size, and any limit on the stream's length: no crash; a frame
// exactly when the length is a picture's and the limit holds it, with the
// plug-in's pixels; never more than one byte read past the limit.
//
// Input: the limit (16 bits: 0 is no limit but MAX_STREAM_BYTES), a piece
// size byte (0: as asked), a mode byte (0: the rest as it is; 1 and 2: a
// 4:3 or 16:9 picture of k = next byte + 1, 4k x 3k or 16k x 9k pixels,
// its bytes the rest repeated), then the bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/format/geometry_guess.h"
#include "fuzz_input.h"
#include "guessed_file.h"
#include "viewers/glycin/picture_order.h"
#include "viewers/glycin/stream_picture.h"

using namespace rawyuv;
using namespace rawyuv::viewers;

namespace {

class PieceStream : public ByteStream {
 public:
  PieceStream(const std::vector<uint8_t> &bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
  int64_t read_some(void *buffer, size_t bytes) override {
    size_t n = std::min(bytes, bytes_.size() - at_);
    if (piece_ > 0)
      n = std::min(n, piece_);
    if (n > 0)
      std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return int64_t(n);
  }
  size_t delivered() const { return at_; }

 private:
  const std::vector<uint8_t> &bytes_;
  size_t piece_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  rawyuv_fuzz::FuzzInput in(data, size);
  const uint16_t limit = in.take<uint16_t>();
  const uint8_t piece = in.take<uint8_t>();
  const uint8_t mode = in.take<uint8_t>();
  const std::vector<uint8_t> bytes = rawyuv_fuzz::guessed_file_bytes(mode, in);
  const int64_t max_bytes = limit == 0 ? MAX_STREAM_BYTES : int64_t{limit};

  PieceStream stream(bytes, piece);
  const StreamPicture picture = read_stream_picture(stream, ByteOrder::UYVY, INT64_MAX, max_bytes);
  FUZZ_CHECK(int64_t(stream.delivered()) <= max_bytes + 1, "read %zu bytes past a limit of %lld",
             stream.delivered(), static_cast<long long>(max_bytes));
  if (int64_t(bytes.size()) > max_bytes) {
    FUZZ_CHECK(picture.status == StreamStatus::TOO_LONG, "status %d for a stream past the limit",
               int(picture.status));
    return 0;
  }
  const GeometryGuess guess = guess_geometry(int64_t(bytes.size()));
  if (!guess.found()) {
    FUZZ_CHECK(picture.status == StreamStatus::NO_GEOMETRY && picture.frame.get() < 0,
               "%zu bytes that fit no geometry gave status %d", bytes.size(), int(picture.status));
    FUZZ_CHECK(!stream_failure(picture).empty(), "a refusal without a reason");
    return 0;
  }
  FUZZ_CHECK(picture.status == StreamStatus::DONE, "status %d for %zu bytes of %d x %d",
             int(picture.status), bytes.size(), guess.geometry.width, guess.geometry.height);
  const Geometry &g = guess.geometry;
  FUZZ_CHECK(picture.geometry() == g, "another geometry than the guess");
  struct stat st;
  FUZZ_CHECK(fstat(picture.frame.get(), &st) == 0 && st.st_size == rgb_frame_bytes(g),
             "a memfd of %lld bytes for a frame of %lld", static_cast<long long>(st.st_size),
             static_cast<long long>(rgb_frame_bytes(g)));
  std::vector<uint8_t> frame(size_t(st.st_size));
  FUZZ_CHECK(pread(picture.frame.get(), frame.data(), frame.size(), 0) == ssize_t(frame.size()),
             "cannot read the frame");
  const std::vector<uint8_t> expected = rawyuv_fuzz::reference_rgb(bytes, g);
  const size_t row_bytes = size_t(g.width) * 3;
  const int64_t W = picture_width(g);
  for (int32_t ty = 0; ty < g.down; ++ty)
    for (int32_t tx = 0; tx < g.across; ++tx)
      for (int32_t r = 0; r < g.height; ++r) {
        const size_t at = size_t(((int64_t{ty} * g.height + r) * W + int64_t{tx} * g.width) * 3);
        FUZZ_CHECK(std::memcmp(&frame[at], &expected[at], row_bytes) == 0,
                   "row %d of sub-image %d,%d differs from the plug-in's", r, tx, ty);
      }
  return 0;
}
