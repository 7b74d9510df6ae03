/*
 * Finds the geometry for a byte count and decodes a picture into rows the caller owns.
 * decode_whole_picture passes load_pixels the settings and a RowsSink; the converted bands come
 * back through the sink, which copies each to its place in the caller's buffer. The sink lives
 * only for that call, and nothing is kept between calls.
 */
#include "viewers/common/viewer_picture.h"

#include <algorithm>
#include <cstring>

#include <glib.h>

#include "core/format/geometry_guess.h"
#include "core/load/load_policy.h"
#include "core/load/pixel_sink.h"
#include "core/report/reason.h"
#include "core/texts/size_text.h"

namespace rawyuv::viewers {

namespace {

constexpr int32_t RGB_BYTES = 3;
// Bands of about this many bytes: few enough hand-overs, and the decoder's
// few band buffers stay small beside the picture.
constexpr int64_t BAND_BYTES = 256 * 1024;

// Copies each band into the viewer's rows.
class RowsSink final : public PixelSink {
 public:
  RowsSink(uint8_t *rgb, int64_t stride, int64_t row_bytes, int32_t band_rows)
      : rgb_(rgb), stride_(stride), row_bytes_(row_bytes), band_rows_(band_rows) {}

  int32_t band_rows() const override { return band_rows_; }

  void put_band(const uint8_t *pixels, int32_t top, int32_t rows) override {
    // Without padding the band is one contiguous run and a single copy does; otherwise rows go one
    // by one and the stride's extra bytes stay untouched.
    if (stride_ == row_bytes_) {
      std::memcpy(rgb_ + top * stride_, pixels, size_t(rows) * size_t(row_bytes_));
      return;
    }
    for (int32_t r = 0; r < rows; ++r)
      std::memcpy(rgb_ + (int64_t{top} + r) * stride_, pixels + r * row_bytes_,
                  size_t(row_bytes_));
  }

  void progress(double) override {}

 private:
  uint8_t *rgb_;
  int64_t stride_;
  int64_t row_bytes_;
  int32_t band_rows_;
};

}  // namespace

ViewerGeometry viewer_geometry(int64_t byte_count) {
  const GeometryGuess guess = guess_geometry(byte_count);
  if (guess.found())
    return {guess.geometry, ""};
  return {NO_GEOMETRY,
          format_text("A raw YUV 4:2:2 picture of %s bytes fits no known geometry (the camera's "
                      "sizes and matrices, or a single picture of 4:3 or 16:9 shape)",
                      with_thousands(byte_count).c_str())};
}

std::string decode_whole_picture(const InputFile &input, const Geometry &g, uint8_t *rgb,
                                 int64_t stride, int32_t processors) {
  const int64_t row_bytes = picture_width(g) * RGB_BYTES;
  // Rows that fit in BAND_BYTES, held to 1..1024: a width of 1,000 gives 3,000-byte rows and
  // 262,144 / 3,000 = 87 of them. The inner max prevents a division by zero, and the lower bound
  // keeps a row wider than BAND_BYTES from giving an empty band.
  const int32_t band_rows =
      int32_t(std::clamp<int64_t>(BAND_BYTES / std::max<int64_t>(row_bytes, 1), 1, 1024));
  RowsSink sink(rgb, stride, row_bytes, band_rows);
  const LoadSettings settings{g, VIEWER_BYTE_ORDER, processors};
  const LoadOutcome outcome = load_pixels(input, settings, RGB_BYTES, sink, false);
  if (outcome.result.status == DecodeStatus::DONE)
    return "";
  return load_failure(outcome, g, "the picture").message;
}

int32_t viewer_processors() { return std::clamp(int32_t(g_get_num_processors()), 1, 8); }

}  // namespace rawyuv::viewers
