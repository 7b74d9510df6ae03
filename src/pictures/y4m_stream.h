// Raw 4:2:2 frames as one YUV4MPEG2 stream, for FFmpeg and other video
// tools to read from a pipe or a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/format/geometry.h"
#include "core/report/reason.h"
#include "core/save/byte_sink.h"
#include "pictures/band_crew.h"

namespace rawyuv {

// One YUV4MPEG2 stream: "YUV4MPEG2 W<w> H<h> F<fps>:1 Ip A1:1 C422 XCOLORRANGE=FULL\n",
// then per frame "FRAME\n", the Y plane, the Cb plane, the Cr plane
// ((w+1)/2 x h each), chroma made unsigned (signed byte + 128). The
// frames' raw 4:2:2 bytes go in as the file holds them (any ByteOrder,
// any HiRes matrix: sub-images are placed as the decoder places them).
//
// Each chroma sample is the chroma the decoder gives the even (left) pixel
// of its pair of picture columns. That is the file's own sample except
// where an odd sub-image width puts a matrix column at an odd picture
// column: there each pair of picture columns straddles two of the file's
// pairs, and the half pair at the end of such a sub-image row (whose
// pixel is a right pixel) gives no chroma sample. Frames are written
// whole, one write each; the stream keeps one frame's planes, which
// `threads` fill side by side, each a band of rows.
class Y4mStream {
 public:
  Y4mStream(ByteSink &out, int32_t fps, int threads = 1);
  bool write_header(const Geometry &geometry, Reason *why);       // once, before the first frame
  bool write_frame(const uint8_t *raw, const Geometry &geometry, ByteOrder order, Reason *why);

 private:
  void split_frame(const uint8_t *raw, const Geometry &geometry, ByteOrder order);
  void split_rows(const uint8_t *raw, const Geometry &geometry, ByteOrder order, int64_t first,
                  int64_t count);

  ByteSink &out_;
  int32_t fps_;
  Geometry header_geometry_ = NO_GEOMETRY;
  bool header_written_ = false;
  std::unique_ptr<uint8_t[]> frame_;  // "FRAME\n" and the three planes
  size_t frame_bytes_ = 0;
  BandCrew crew_;
};

// A frame's geometry in a message: "1920 x 1080", or "3840 x 2160 (2 x 2
// sub-images of 1920 x 1080)".
std::string frame_geometry_text(const Geometry &geometry);

}  // namespace rawyuv
