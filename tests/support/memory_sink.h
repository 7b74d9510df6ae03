// A ByteSink into memory; with a capacity, a device that is full once that
// many bytes are in.
#pragma once

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/save/byte_sink.h"

using namespace rawyuv;

namespace rawyuv_test {

class MemorySink : public ByteSink {
 public:
  explicit MemorySink(size_t capacity = SIZE_MAX) : capacity_(capacity) {}
  bool write(const void *data, size_t count) override {
    if (count > capacity_ - bytes.size()) {
      error_ = ENOSPC;
      return false;
    }
    const auto *from = static_cast<const uint8_t *>(data);
    bytes.insert(bytes.end(), from, from + count);
    return true;
  }
  int error_number() const override { return error_; }

  std::vector<uint8_t> bytes;

 private:
  size_t capacity_;
  int error_ = 0;
};

}  // namespace rawyuv_test
