// Shared by the fuzz targets: reading fields off the front of an input, and
// a check that stops the run loudly (libFuzzer and the replay both treat an
// abort as a finding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace rawyuv_fuzz
