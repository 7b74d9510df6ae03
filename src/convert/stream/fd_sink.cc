#include "convert/stream/fd_sink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "convert/run/stop_signals.h"

namespace rawyuv::convert {

namespace {
constexpr size_t BUFFER_BYTES = 1 << 20;
// How long a write may wait for a reader that takes nothing before the
// stop request is looked at again.
constexpr int STOP_CHECK_MS = 100;
}

FdSink::FdSink(int fd) : fd_(fd) { buffer_.reserve(BUFFER_BYTES); }

bool FdSink::write(const void *data, size_t bytes) {
  if (error_number_ != 0) return false;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (buffer_.size() + bytes <= BUFFER_BYTES) {
    buffer_.insert(buffer_.end(), p, p + bytes);
    return true;
  }
  return flush() && (bytes >= BUFFER_BYTES ? write_all(p, bytes)
                                            : (buffer_.insert(buffer_.end(), p, p + bytes), true));
}

bool FdSink::flush() {
  if (error_number_ != 0) return false;
  const bool ok = write_all(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

// A pipe whose reader takes nothing blocks the write: the stop signal
// interrupts it (EINTR), and one that comes just before it is seen by the
// wait for room, which never waits longer than STOP_CHECK_MS.
bool FdSink::write_all(const uint8_t *data, size_t bytes) {
  while (bytes > 0) {
    if (stop_requested()) {
      error_number_ = EINTR;
      return false;
    }
    pollfd room = {fd_, POLLOUT, 0};
    if (poll(&room, 1, STOP_CHECK_MS) == 0) continue;
    const ssize_t n = ::write(fd_, data, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_number_ = errno;
      return false;
    }
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace rawyuv::convert
