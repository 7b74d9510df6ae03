// A picture file a viewer hands over already open (a FILE, a QFile): read
// by offset through its descriptor, which stays the caller's. Only a
// regular file is a picture file: a pipe or device would block or never
// end, and its size says nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/load/input_file.h"

namespace rawyuv::viewers {

class DescriptorInput final : public InputFile {
 public:
  // The input over `fd` (not closed by it), or null with *error saying
  // why: "Not a regular file" or the system's reason that fstat failed.
  static std::unique_ptr<DescriptorInput> examine(int fd, std::string *error);

  // pread on the descriptor, retrying interrupted and partial reads; safe
  // from several threads at once.
  int64_t read_at(void *buffer, size_t bytes, int64_t offset) const override;

 private:
  DescriptorInput(int fd, int64_t size) : InputFile(size), fd_(fd) {}
  int fd_;
};

}  // namespace rawyuv::viewers
