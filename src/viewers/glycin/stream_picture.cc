#include "viewers/glycin/stream_picture.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>

#include "core/report/reason.h"
#include "core/texts/size_text.h"
#include "core/pixels/row_codec.h"
#include "viewers/glycin/picture_order.h"

namespace rawyuv::viewers {

namespace {

// What a read of the stream takes at a time: what glycin writes at a time.
constexpr size_t READ_BYTES = 64 * 1024;

bool write_all(int fd, const uint8_t *bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    count -= size_t(n);
  }
  return true;
}

StreamPicture failed(StreamPicture picture, StreamStatus status, int error_number = 0) {
  picture.status = status;
  picture.error_number = error_number;
  picture.frame = UniqueFd();
  return picture;
}

}  // namespace

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0)
    ::close(fd_);
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int64_t address_space_budget() {
  rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > rlim_t(INT64_MAX))
    return INT64_MAX;
  return int64_t(limit.rlim_cur);
}

StreamPicture read_stream_picture(ByteStream &in, ByteOrder order, int64_t frame_budget,
                                  int64_t max_bytes) {
  StreamPicture picture;
  picture.frame = UniqueFd(memfd_create("raw-yuv-422-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (picture.frame.get() < 0)
    return failed(std::move(picture), StreamStatus::NO_MEMORY, errno);

  // Every geometry the size guess gives has an even width (the camera's
  // sizes; the shapes' widths are multiples of 4), so the stream's 4-byte
  // pairs are the pairs of its rows: each pair is converted as it comes
  // and only the frame is ever kept, its rows in file order. A pair cut
  // by a read waits in `raw` for its other bytes.
  std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[READ_BYTES + 3]);
  std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[READ_BYTES / 4 * 6]);
  if (!raw || !rgb)
    return failed(std::move(picture), StreamStatus::NO_MEMORY);
  size_t waiting = 0;  // bytes of a cut pair at the start of `raw`
  for (;;) {
    // Never more than one byte past the longest picture: enough to know
    // that the stream is longer.
    const int64_t room = max_bytes + 1 - picture.stream_bytes;
    const int64_t n = in.read_some(raw.get() + waiting, size_t(std::min<int64_t>(room, READ_BYTES)));
    if (n < 0)
      return failed(std::move(picture), StreamStatus::READ_FAILED, errno);
    if (n == 0)
      break;
    picture.stream_bytes += n;
    if (picture.stream_bytes > max_bytes)
      return failed(std::move(picture), StreamStatus::TOO_LONG);
    if (picture.stream_bytes / 2 * 3 > frame_budget) {
      picture.frame_budget = frame_budget;
      return failed(std::move(picture), StreamStatus::OVER_BUDGET);
    }
    const size_t held = waiting + size_t(n);
    const size_t pairs = held / 4;
    if (pairs > 0)
      unpack_row(rgb.get(), raw.get(), int32_t(pairs * 2), 3, order);
    if (!write_all(picture.frame.get(), rgb.get(), pairs * 6))
      return failed(std::move(picture), StreamStatus::NO_MEMORY, errno);
    waiting = held - pairs * 4;
    std::memmove(raw.get(), raw.get() + pairs * 4, waiting);
  }
  raw.reset();
  rgb.reset();

  picture.guess = guess_geometry(picture.stream_bytes);
  if (!picture.guess.found())
    return failed(std::move(picture), StreamStatus::NO_GEOMETRY);
  const Geometry &g = picture.geometry();
  if (g.across > 1) {
    // A matrix's rows into picture order, in the frame's own pages.
    const size_t frame_bytes = size_t(rgb_frame_bytes(g));
    void *mapped = ::mmap(nullptr, frame_bytes, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_POPULATE, picture.frame.get(), 0);
    if (mapped == MAP_FAILED)
      return failed(std::move(picture), StreamStatus::NO_MEMORY, errno);
    const bool moved = stored_rows_to_picture_order(static_cast<uint8_t *>(mapped), g);
    // No mapping may stay: glycin seals the frame against writes.
    ::munmap(mapped, frame_bytes);
    if (!moved)
      return failed(std::move(picture), StreamStatus::NO_MEMORY);
  }
  picture.status = StreamStatus::DONE;
  return picture;
}

std::string stream_failure(const StreamPicture &picture) {
  switch (picture.status) {
    case StreamStatus::DONE:
      break;
    case StreamStatus::READ_FAILED:
      return format_text("Could not read the picture: %s", std::strerror(picture.error_number));
    case StreamStatus::TOO_LONG:
      return "Not a raw YUV 4:2:2 picture: the data goes on past " +
             with_thousands(MAX_STREAM_BYTES) + " bytes";
    case StreamStatus::NO_GEOMETRY:
      return "Not a raw YUV 4:2:2 picture: " + with_thousands(picture.stream_bytes) +
             (picture.guess.miss == GuessMiss::NO_FIT ? " bytes fit no known picture geometry"
                                                     : " bytes cannot be a whole picture");
    case StreamStatus::NO_MEMORY:
      if (has_size(picture.geometry()))
        return format_text("Not enough memory for the picture of %" PRId64 " x %" PRId64 " pixels",
                           picture_width(picture.geometry()), picture_height(picture.geometry()));
      return "Not enough memory for the picture";
    case StreamStatus::OVER_BUDGET:
      return "Not enough memory: the picture's frame would pass the " +
             with_thousands(picture.frame_budget) + " bytes this loader may use";
  }
  return "";
}

}  // namespace rawyuv::viewers
