/*
 * Opens a path for reading, accepts only a regular file, and reads byte ranges at explicit
 * offsets. Failures come back as a status and an errno value in the returned object, not as
 * exceptions. Until the descriptor is stored in fd_, each early return in open closes it; from
 * then on the object owns it, and a move passes that ownership on. Reads use pread, which moves no
 * shared file position, so threads can read through one InputFile at once.
 */
#include "core/load/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace rawyuv {

// Offsets reach past 2 GiB; pread must take them whole.
static_assert(sizeof(off_t) >= 8, "build with 64-bit file offsets");

InputFile InputFile::open(const char *path) {
  InputFile file;
  if (path == nullptr) {
    file.error_number_ = ENOENT;
    return file;
  }
  // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before fstat could tell
  // that it is not a regular file.
  int fd;
  do
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    file.error_number_ = errno;
    return file;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Saved before close, which may change errno itself.
    file.error_number_ = errno;
    ::close(fd);
    return file;
  }
  if (S_ISDIR(st.st_mode)) {
    file.status_ = Status::IS_FOLDER;
    file.error_number_ = EISDIR;
    ::close(fd);
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    // Its size as examined (a pipe's is 0), but nothing is read from it.
    file.status_ = Status::NOT_REGULAR;
    file.size_ = static_cast<int64_t>(st.st_size);
    ::close(fd);
    return file;
  }
  // A regular file never blocks; the flag only kept the open from waiting.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    file.error_number_ = errno;
    ::close(fd);
    return file;
  }
  file.fd_ = fd;
  file.status_ = Status::OPEN;
  file.size_ = static_cast<int64_t>(st.st_size);
  return file;
}

InputFile::InputFile(int64_t size) : status_(Status::OPEN), size_(size) {}

// The source is left with descriptor -1, so its destructor does not close the one handed over.
InputFile::InputFile(InputFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      status_(std::exchange(other.status_, Status::CANNOT_OPEN)),
      error_number_(std::exchange(other.error_number_, 0)),
      size_(std::exchange(other.size_, -1)) {}

InputFile &InputFile::operator=(InputFile &&other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if overwritten; the self-check above keeps an object
    // from closing its own.
    close_descriptor();
    fd_ = std::exchange(other.fd_, -1);
    status_ = std::exchange(other.status_, Status::CANNOT_OPEN);
    error_number_ = std::exchange(other.error_number_, 0);
    size_ = std::exchange(other.size_, -1);
  }
  return *this;
}

InputFile::~InputFile() { close_descriptor(); }

void InputFile::close_descriptor() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

// Repeats short reads until the range is full or the file ends: 100 bytes asked for 60 bytes
// before the end give 60. An error gives -1 even after some bytes have arrived.
int64_t InputFile::read_at(void *buffer, size_t bytes, int64_t offset) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  auto *out = static_cast<uint8_t *>(buffer);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = pread(fd_, out + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    if (n == 0)
      break;  // the end of the file
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// error_number is written only on failure: errno when a read failed, 0 when the file ended early.
bool InputFile::read_exactly(void *buffer, size_t bytes, int64_t offset,
                             int *error_number) const {
  errno = 0;
  const int64_t got = read_at(buffer, bytes, offset);
  if (got == static_cast<int64_t>(bytes))
    return true;
  *error_number = got < 0 ? errno : 0;
  return false;
}

}  // namespace rawyuv
