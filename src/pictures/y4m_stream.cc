/*
 * Writes the stream header once, then turns each packed 4:2:2 frame into planes and sends it to
 * the sink. write_header must succeed first, as it fixes the geometry that write_frame demands of
 * each frame. write_frame sizes the buffer frame_ and puts the frame line at its front;
 * split_frame then has the crew run split_rows on bands of rows, and the filled buffer goes out in
 * a single write. The buffer is reused from frame to frame, so calls on one stream must not
 * overlap.
 */
#include "pictures/y4m_stream.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "core/format/layout.h"
#include "core/pixels/planar_row.h"

namespace rawyuv {

namespace {

constexpr char FRAME_HEADER[] = "FRAME\n";
// Leaves out the terminating null, which must not reach the stream: 6 bytes.
constexpr size_t FRAME_HEADER_BYTES = sizeof FRAME_HEADER - 1;

Reason write_failed(const ByteSink &out) {
  // A sink may fail without an error number; EIO keeps the message from describing error 0, which
  // is success.
  const int number = out.error_number() != 0 ? out.error_number() : EIO;
  return {g_file_error_from_errno(number),
          format_text("Could not write the video stream: %s", g_strerror(number))};
}

}  // namespace

std::string frame_geometry_text(const Geometry &g) {
  if (g.across == 1 && g.down == 1)
    return format_text("%d \u00d7 %d", g.width, g.height);
  return format_text("%lld \u00d7 %lld (%d \u00d7 %d sub-images of %d \u00d7 %d)",
                     static_cast<long long>(picture_width(g)),
                     static_cast<long long>(picture_height(g)), g.across, g.down, g.width,
                     g.height);
}

Y4mStream::Y4mStream(ByteSink &out, int32_t fps, int threads)
    : out_(out), fps_(fps), crew_(threads) {}

bool Y4mStream::write_header(const Geometry &geometry, Reason *why) {
  if (header_written_) {
    *why = {G_FILE_ERROR_FAILED, "The video stream already has its header"};
    return false;
  }
  if (!has_size(geometry) || geometry.across < 1 || geometry.down < 1 || fps_ < 1) {
    *why = {G_FILE_ERROR_INVAL,
            format_text("A video stream of %s pixels at %d frames a second cannot be written",
                        frame_geometry_text(geometry).c_str(), static_cast<int>(fps_))};
    return false;
  }
  const std::string header = format_text(
      "YUV4MPEG2 W%lld H%lld F%d:1 Ip A1:1 C422 XCOLORRANGE=FULL\n",
      static_cast<long long>(picture_width(geometry)),
      static_cast<long long>(picture_height(geometry)), static_cast<int>(fps_));
  if (!out_.write(header.data(), header.size())) {
    *why = write_failed(out_);
    return false;
  }
  // Set only once the sink has taken the header, so after a failed write write_frame still refuses
  // frames.
  header_geometry_ = geometry;
  header_written_ = true;
  return true;
}

void Y4mStream::split_frame(const uint8_t *raw, const Geometry &g, ByteOrder order) {
  const int64_t height = picture_height(g);
  // Each band covers its own picture rows in all three planes, so the threads fill the one buffer
  // without locks.
  crew_.run([&](int band, int bands) {
    int64_t first, count;
    BandCrew::band_rows(height, band, bands, &first, &count);
    split_rows(raw, g, order, first, count);
  });
}

void Y4mStream::split_rows(const uint8_t *raw, const Geometry &g, ByteOrder order, int64_t first,
                           int64_t count) {
  const int64_t width = picture_width(g), height = picture_height(g);
  const int64_t chroma_width = (width + 1) / 2;
  uint8_t *luma = frame_.get() + FRAME_HEADER_BYTES;
  uint8_t *cb = luma + width * height;
  uint8_t *cr = cb + chroma_width * height;
  // Luma bytes lie two apart in a packed row, so this is the offset of the row's last one: with
  // UYVY and a width of 5, 1 + 2 * 4 = 9.
  const int64_t last_luma = pair_offsets(order).y + 2 * int64_t{g.width - 1};
  for (int64_t y = first; y < first + count; ++y) {
    // Picks the matrix row and the row inside its sub-image: with sub-images 1080 high, picture
    // row 1500 is row 420 of matrix row 1.
    const int32_t ty = static_cast<int32_t>(y / g.height), r = static_cast<int32_t>(y % g.height);
    for (int32_t tx = 0; tx < g.across; ++tx) {
      const uint8_t *row = raw + stored_row_offset(g, tx, ty, r);
      const int64_t x = int64_t{tx} * g.width;
      uint8_t *row_luma = luma + y * width + x;
      // Rounds up, so an odd start skips the chroma column its left neighbour already filled. With
      // two sub-images 5 wide, the first fills chroma columns 0 to 2; the second starts at x = 5,
      // so at column 3, and its 4 split pixels fill 3 and 4.
      const int64_t chroma_x = y * chroma_width + (x + 1) / 2;
      if (x % 2 == 0) {
        split_row(row_luma, cb + chroma_x, cr + chroma_x, row, g.width, order);
      } else {
        // Starts at a right pixel (odd width): its pairs' chroma falls on
        // the even columns after it, the half pair at its end on none.
        split_row(row_luma, cb + chroma_x, cr + chroma_x, row, g.width - 1, order);
        row_luma[g.width - 1] = row[last_luma];
      }
    }
  }
}

bool Y4mStream::write_frame(const uint8_t *raw, const Geometry &geometry, ByteOrder order,
                            Reason *why) {
  if (!header_written_) {
    *why = {G_FILE_ERROR_FAILED, "The video stream has no header yet"};
    return false;
  }
  if (geometry != header_geometry_) {
    *why = {G_FILE_ERROR_INVAL,
            format_text("A frame of %s pixels cannot join a video stream of %s pixels",
                        frame_geometry_text(geometry).c_str(),
                        frame_geometry_text(header_geometry_).c_str())};
    return false;
  }
  const int64_t width = picture_width(geometry), height = picture_height(geometry);
  // For 1920 × 1080 this is 6 + 2,073,600 + 2 * 1,036,800 = 4,147,206 bytes.
  const size_t bytes = FRAME_HEADER_BYTES + static_cast<size_t>(width * height) +
                       2 * static_cast<size_t>((width + 1) / 2 * height);
  // Not zeroed: the split writes every byte, its threads each touching
  // (and faulting in) their own band first.
  if (frame_bytes_ != bytes) {
    frame_.reset(new (std::nothrow) uint8_t[bytes]);
    // 0 after a failed allocation never equals a frame's size, so the next call tries again.
    frame_bytes_ = frame_ ? bytes : 0;
  }
  if (!frame_) {
    *why = {G_FILE_ERROR_NOMEM,
            format_text("Not enough memory for a video frame of %s pixels",
                        frame_geometry_text(geometry).c_str())};
    return false;
  }
  std::memcpy(frame_.get(), FRAME_HEADER, FRAME_HEADER_BYTES);
  split_frame(raw, geometry, order);
  if (!out_.write(frame_.get(), frame_bytes_)) {
    *why = write_failed(out_);
    return false;
  }
  return true;
}

}  // namespace rawyuv
