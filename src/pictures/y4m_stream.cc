#include "pictures/y4m_stream.h"

// Skeleton: the stream follows.
Y4mStream::Y4mStream(ByteSink &out, int32_t fps) : out_(out), fps_(fps) {}

bool Y4mStream::write_header(const Geometry &, Reason *why) {
  *why = {G_FILE_ERROR_FAILED, "no YUV4MPEG2 stream yet"};
  return false;
}

bool Y4mStream::write_frame(const uint8_t *, const Geometry &, ByteOrder, Reason *why) {
  *why = {G_FILE_ERROR_FAILED, "no YUV4MPEG2 stream yet"};
  return false;
}
