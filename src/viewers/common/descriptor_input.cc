/*
 * Turns an already open descriptor into an input whose size is fixed at the moment of fstat; reads
 * then go by offset through pread, so the descriptor's own position neither matters nor moves.
 */
#include "viewers/common/descriptor_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rawyuv::viewers {

std::unique_ptr<DescriptorInput> DescriptorInput::examine(int fd, std::string *error) {
  struct stat st;
  // A negative fd skips fstat, so errno would be stale there and the message uses EBADF.
  if (fd < 0 || fstat(fd, &st) != 0) {
    *error = std::string("Could not examine the picture file: ") +
             std::strerror(fd < 0 ? EBADF : errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "Not a regular file: a raw YUV 4:2:2 picture is known by its file's size";
    return nullptr;
  }
  return std::unique_ptr<DescriptorInput>(new DescriptorInput(fd, int64_t(st.st_size)));
}

int64_t DescriptorInput::read_at(void *buffer, size_t bytes, int64_t offset) const {
  auto *to = static_cast<char *>(buffer);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t got = pread(fd_, to + done, bytes - done, off_t(offset + int64_t(done)));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    // End of file before the count is met, as when the file shrank after examine: the caller gets
    // a short count, not -1.
    if (got == 0)
      break;
    done += size_t(got);
  }
  return int64_t(done);
}

}  // namespace rawyuv::viewers
