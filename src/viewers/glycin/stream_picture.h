// A raw 4:2:2 picture from a stream without a size, as glycin gives it:
// the stream is read to its end and converted into R'G'B' as it comes,
// into a memory file (memfd) that becomes the frame (picture_order.h); the
// stream's length chooses the geometry as the file size does for the
// plug-in. What a load holds is the frame and a few rows' worth of
// buffers; it reads no more than one byte past the largest picture any
// geometry has, and refuses a stream of a length that fits no geometry.
#pragma once

#include <cstdint>
#include <string>

#include "core/format/geometry.h"
#include "core/format/geometry_guess.h"
#include "viewers/glycin/byte_stream.h"

namespace rawyuv::viewers {

// The longest stream read: the largest byte count the size guess examines.
constexpr int64_t MAX_STREAM_BYTES = INT32_MAX;

enum class StreamStatus {
  DONE,
  READ_FAILED,  // the stream's read failed (error_number)
  TOO_LONG,     // the stream goes on past MAX_STREAM_BYTES: no picture
  NO_GEOMETRY,  // its length fits no geometry (guess tells why)
  NO_MEMORY,    // the memory file or the buffers could not be had
  OVER_BUDGET,  // the frame would pass the memory the loader may use
};

// An open descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept;
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int release();

 private:
  int fd_ = -1;
};

struct StreamPicture {
  StreamStatus status = StreamStatus::READ_FAILED;
  int error_number = 0;
  int64_t stream_bytes = 0;  // read from the stream
  int64_t frame_budget = 0;  // OVER_BUDGET: the largest frame allowed
  GeometryGuess guess{NO_GEOMETRY, GuessMiss::NOT_PLAUSIBLE};
  // DONE: a memfd (sealable) of exactly rgb_frame_bytes(geometry()) bytes,
  // rows of picture width × 3 bytes, top to bottom, not mapped anywhere.
  UniqueFd frame;
  const Geometry &geometry() const { return guess.geometry; }
};

// Reads `in` to its end (never more than max_bytes + 1 bytes) and makes its
// frame in `order`, stopping as soon as the frame would pass frame_budget
// bytes. max_bytes is MAX_STREAM_BYTES but in tests.
StreamPicture read_stream_picture(ByteStream &in, ByteOrder order, int64_t frame_budget,
                                  int64_t max_bytes = MAX_STREAM_BYTES);

// The memory a frame may take in this process: its address space limit
// (glycin sets one for every loader, and maps the frame too), or INT64_MAX.
int64_t address_space_budget();

// Why there is no picture, for a status other than DONE, as the viewer
// shows it:
//   "Could not read the picture: <strerror>"
//   "Not a raw YUV 4:2:2 picture: the data goes on past 2,147,483,647 bytes"
//   "Not a raw YUV 4:2:2 picture: 4,800 bytes fit no known picture geometry"
//   "Not a raw YUV 4:2:2 picture: 1,000,001 bytes cannot be a whole picture"
//   "Not enough memory for the picture of 9520 x 6350 pixels"
//   "Not enough memory: the picture's frame would pass the 1,073,741,824
//    bytes this loader may use"
std::string stream_failure(const StreamPicture &picture);

}  // namespace rawyuv::viewers
