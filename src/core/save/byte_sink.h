// Where the writer's bytes go: the save's output file in a shell, memory in
// tests.
#pragma once

#include <cstddef>

namespace rawyuv {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all `bytes` bytes, or gives false; error_number() then says why.
  virtual bool write(const void *data, size_t bytes) = 0;
  // errno of the write that failed (never 0 after a failure), else 0.
  virtual int error_number() const = 0;
};

}  // namespace rawyuv
