// A ByteSink over a descriptor this program does not own (standard
// output): large writes go straight through, small ones are gathered; a
// write waiting for a reader ends when the run is asked to stop.
#pragma once

#include <cstdint>
#include <vector>

#include "core/save/byte_sink.h"

namespace rawyuv::convert {

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd);
  bool write(const void *data, size_t bytes) override;
  bool flush();
  int error_number() const override { return error_number_; }

 private:
  bool write_all(const uint8_t *data, size_t bytes);
  int fd_;
  int error_number_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace rawyuv::convert
