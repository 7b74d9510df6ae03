/*
 * Gives the caller only data, end or failure: read_some loops until read returns a count, sleeping
 * in poll without a time limit while a non-blocking descriptor is empty.
 */
#include "viewers/glycin/byte_stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace rawyuv::viewers {

int64_t DescriptorStream::read_some(void *buffer, size_t bytes) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, bytes);
    if (n >= 0)
      return n;
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return -1;
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, -1) < 0 && errno != EINTR)
      return -1;
  }
}

}  // namespace rawyuv::viewers
