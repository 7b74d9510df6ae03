// How a whole decode ended. A load succeeds only when every stored row was
// read and converted: a picture with rows the file did not give is not the
// file's picture.
#pragma once

enum class DecodeStatus {
  DONE,         // every row came from the file
  NO_MEMORY,    // the buffers could not be had; nothing was read or written
  OPEN_FAILED,  // the file could not be opened
  READ_FAILED,  // a read or seek failed, or the file ended before the picture
};

struct DecodeResult {
  DecodeStatus status;
  int error_number;  // errno of the failed call; 0 when the file simply ended
};

inline DecodeResult decode_done() { return {DecodeStatus::DONE, 0}; }
