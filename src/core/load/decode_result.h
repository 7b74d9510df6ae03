// How a whole decode ended. A load succeeds only when every stored row was
// read and converted: a picture with rows the file did not give is not the
// file's picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rawyuv {

enum class DecodeStatus {
  DONE,         // every row came from the file
  NO_MEMORY,    // the buffers could not be had; nothing was read or written
  READ_FAILED,  // a read failed, or the file ended before the picture
};

// A worker thread of the parallel decoder that could not be started; the
// calling thread decoded its pieces instead.
struct ThreadNotStarted {
  int32_t worker;
  std::string reason;
};

struct DecodeResult {
  DecodeStatus status;
  int error_number;  // errno of the failed read; 0 when the file simply ended
  std::vector<ThreadNotStarted> threads_not_started;  // the parallel decoder's only
};

inline DecodeResult decode_done() { return {DecodeStatus::DONE, 0, {}}; }

}  // namespace rawyuv
