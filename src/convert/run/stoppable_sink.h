// A ByteSink that refuses every write once the run is asked to stop, so
// that a picture being written ends at its next write and its unfinished
// replacement is removed, instead of holding up the exit.
#pragma once

#include <cerrno>

#include "convert/run/stop_signals.h"
#include "core/save/byte_sink.h"

namespace rawyuv::convert {

class StoppableSink : public ByteSink {
 public:
  explicit StoppableSink(ByteSink &out) : out_(out) {}
  bool write(const void *data, size_t bytes) override {
    if (stop_requested()) {
      stopped_ = true;
      return false;
    }
    return out_.write(data, bytes);
  }
  int error_number() const override { return stopped_ ? EINTR : out_.error_number(); }

 private:
  ByteSink &out_;
  bool stopped_ = false;
};

}  // namespace rawyuv::convert
