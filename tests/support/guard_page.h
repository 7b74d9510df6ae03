// A buffer whose last byte is the last readable byte before a page the
// process may not touch: reading or writing one byte past it ends the test
// with SIGSEGV.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace rawyuv_test {

class BytesBeforeGuardPage {
 public:
  explicit BytesBeforeGuardPage(size_t bytes) : bytes_(bytes) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    span_ = (bytes_ + page_ - 1) / page_ * page_ + page_;
    void *p = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      ADD_FAILURE() << "mmap failed";
      return;
    }
    base_ = static_cast<uint8_t *>(p);
    if (mprotect(base_ + span_ - page_, page_, PROT_NONE) != 0)
      ADD_FAILURE() << "mprotect failed";
  }
  ~BytesBeforeGuardPage() {
    if (base_ != nullptr)
      munmap(base_, span_);
  }
  BytesBeforeGuardPage(const BytesBeforeGuardPage &) = delete;
  BytesBeforeGuardPage &operator=(const BytesBeforeGuardPage &) = delete;

  uint8_t *data() { return base_ + span_ - page_ - bytes_; }
  std::vector<uint8_t> contents() { return std::vector<uint8_t>(data(), data() + bytes_); }

 private:
  size_t bytes_;
  size_t page_ = 0;
  size_t span_ = 0;
  uint8_t *base_ = nullptr;
};

}  // namespace rawyuv_test
