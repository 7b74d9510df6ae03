// The PNG writer: 8-bit RGB, the rows filtered as png_band_filter.h
// chooses, compressed with libdeflate. The rows are cut into bands
// (banded_zlib.h); up to `threads` bands are compressed side by side and
// written in order, so memory beyond the picture stays a few bands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/report/reason.h"
#include "core/save/byte_sink.h"
#include "pictures/png_container.h"
#include "pictures/rgb_picture.h"

namespace rawyuv {

// libdeflate's level when none is asked for: measured against FFmpeg's
// PNGs of the same pixels (zlib 6, no filter), smaller in less than half
// its time on camera-like frames with noise (docs/performance.md).
constexpr int PNG_DEFAULT_LEVEL = 5;

// How the rows of a picture are cut: bands of whole rows, each at most
// MAX_BAND_BYTES of filtered data unless a row alone is longer, as many as
// `threads` where each then still holds MIN_BAND_BYTES.
struct PngBands {
  int32_t rows_per_band;
  int32_t count;
};
constexpr size_t MAX_BAND_BYTES = size_t{32} << 20;
constexpr size_t MIN_BAND_BYTES = size_t{256} << 10;
PngBands plan_png_bands(int32_t width, int32_t height, int threads);

// compression: 0..9 (0 stores), -1 the default; threads: 1 or more;
// texts: tEXt chunks before the image data.
bool write_png(ByteSink &out, const RgbPicture &picture, int compression, int threads,
               const char *display_name, Reason *why, const PngTexts &texts = {});

}  // namespace rawyuv
