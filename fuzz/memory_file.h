// The file a fuzz target hands the plug-in's readers: one memory file for
// the whole run, rewritten per input and opened by name through /proc as a
// load opens a file on disk (InputFile::open), so that the reads go
// through a descriptor of their own.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/load/input_file.h"
#include "fuzz_input.h"

using namespace rawyuv;

namespace rawyuv_fuzz {

class MemoryFile {
 public:
  MemoryFile() {
    fd_ = memfd_create("rawyuv-fuzz", 0);
    FUZZ_CHECK(fd_ >= 0, "memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  MemoryFile(const MemoryFile &) = delete;
  MemoryFile &operator=(const MemoryFile &) = delete;

  void write(const uint8_t *data, size_t size) {
    FUZZ_CHECK(ftruncate(fd_, 0) == 0, "ftruncate failed");
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, off_t(done));
      FUZZ_CHECK(n > 0, "pwrite failed");
      done += size_t(n);
    }
  }
  // Cuts the file to `size` bytes; a descriptor opened before keeps reading
  // the same, now shorter, file.
  void truncate(size_t size) { FUZZ_CHECK(ftruncate(fd_, off_t(size)) == 0, "ftruncate failed"); }
  const char *path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::string path_;
};

// An opened input reporting another size than it was opened with: a file
// that changed after it was examined.
class ClaimedSize : public InputFile {
 public:
  ClaimedSize(const InputFile &file, int64_t size) : InputFile(size), file_(file) {}
  int64_t read_at(void *buffer, size_t bytes, int64_t offset) const override {
    return file_.read_at(buffer, bytes, offset);
  }

 private:
  const InputFile &file_;
};

inline MemoryFile &memory_file() {
  static MemoryFile file;
  return file;
}

}  // namespace rawyuv_fuzz
