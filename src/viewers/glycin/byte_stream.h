// Where a loader reads a picture it gets as a stream of unknown length
// (glycin hands over a socket): a descriptor read to its end, or bytes in
// memory in tests and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rawyuv::viewers {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to `bytes` bytes into `buffer`: the count read, 0 at the end of the
  // stream, -1 with errno set when the read failed.
  virtual int64_t read_some(void *buffer, size_t bytes) = 0;
};

// A stream over an open descriptor, read with read(2); interrupted reads
// are retried and a non-blocking descriptor is waited for with poll(2).
// The descriptor stays the caller's.
class DescriptorStream : public ByteStream {
 public:
  explicit DescriptorStream(int fd) : fd_(fd) {}
  int64_t read_some(void *buffer, size_t bytes) override;

 private:
  int fd_;
};

}  // namespace rawyuv::viewers
