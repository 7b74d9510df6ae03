// Shared by the fuzz targets: reading fields off the front of an input, and
// a check that stops the run loudly (libFuzzer and the replay both treat an
// abort as a finding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/format/geometry.h"

#define FUZZ_CHECK(cond, ...)                                          \
  do {                                                                 \
    if (!(cond)) {                                                     \
      std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__,      \
                   __LINE__, #cond);                                   \
      std::fprintf(stderr, __VA_ARGS__);                               \
      std::fputc('\n', stderr);                                        \
      std::abort();                                                    \
    }                                                                  \
  } while (0)

using namespace rawyuv;

namespace rawyuv_fuzz {

// Takes fixed-size fields from the front; past the end they read as zero,
// so every input, however short, means something.
class FuzzInput {
 public:
  FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  template <typename T>
  T take() {
    T value{};
    const size_t n = size_ < sizeof(T) ? size_ : sizeof(T);
    if (n > 0)
      std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }

  const uint8_t *rest() const { return data_; }
  size_t rest_size() const { return size_; }

 private:
  const uint8_t *data_;
  size_t size_;
};

// The 28 bytes of a stored settings record, field by field (seven 32-bit
// integers: valid, processors, width, height, sub-images across and down,
// raw type), as the core's values; nothing is brought into range.
struct StoredRecord {
  int32_t valid;
  int32_t processors;
  Geometry geometry;
  ByteOrder order;
};

constexpr size_t STORED_RECORD_BYTES = 28;

inline StoredRecord take_record(FuzzInput &in) {
  StoredRecord r;
  r.valid = in.take<int32_t>();
  r.processors = in.take<int32_t>();
  r.geometry.width = in.take<int32_t>();
  r.geometry.height = in.take<int32_t>();
  r.geometry.across = in.take<int32_t>();
  r.geometry.down = in.take<int32_t>();
  r.order = byte_order_from(in.take<int32_t>());
  return r;
}

}  // namespace rawyuv_fuzz
