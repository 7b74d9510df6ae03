/*
 * Accepts a geometry only when its picture takes exactly the given byte count, and the first hit
 * is final. A miss carries its cause, which guess_miss_line puts into words.
 */
#include "core/format/geometry_guess.h"

#include <cinttypes>
#include <cmath>
#include <initializer_list>

#include "core/report/reason.h"

namespace rawyuv {

const Geometry known_matrices[9] = {
    {0, 0, 1, 1}, {0, 0, 1, 2}, {0, 0, 2, 2}, {0, 0, 3, 2}, {0, 0, 3, 3},
    {0, 0, 4, 3}, {0, 0, 4, 4}, {0, 0, 5, 4}, {0, 0, 5, 5},
};

// Sub-image sizes that the camera add-on writes, in search order. 1024 × 680
// appears twice; the first occurrence always decides.
const Geometry known_sizes[23] = {
    {1120, 746, 1, 1},  {1872, 1080, 1, 1}, {1024, 680, 1, 1},  {1560, 884, 1, 1},
    {944, 632, 1, 1},   {928, 616, 1, 1},   {1576, 1048, 1, 1}, {1576, 632, 1, 1},
    {720, 480, 1, 1},   {1056, 704, 1, 1},  {1720, 974, 1, 1},  {1280, 580, 1, 1},
    {640, 480, 1, 1},   {1024, 680, 1, 1},  {1056, 756, 1, 1},  {1728, 972, 1, 1},
    {1680, 945, 1, 1},  {1280, 560, 1, 1},  {1152, 768, 1, 1},  {1904, 1270, 1, 1},
    {1920, 1080, 1, 1}, {1920, 540, 1, 1},  {960, 540, 1, 1},
};

GeometryGuess guess_geometry(int64_t byte_count) {
  // The upper bound keeps half and both sides within 32 bits; a count of -1 also ends here.
  if (byte_count < 4 || byte_count % 2 != 0 || byte_count > INT32_MAX)
    return {NO_GEOMETRY, GuessMiss::NOT_PLAUSIBLE};

  // 4147200 bytes fit both 1920 × 1080 alone and 1920 × 540 in a 1 × 2 matrix; the matrix order
  // settles on the single picture.
  for (const Geometry &matrix : known_matrices) {
    for (const Geometry &size : known_sizes) {
      const Geometry g{size.width, size.height, matrix.across, matrix.down};
      if (picture_bytes(g) == byte_count)
        return {g, GuessMiss::NONE};
    }
  }

  const uint32_t half = static_cast<uint32_t>(byte_count / 2);
  for (const double ratio : {4.0 / 3.0, 16.0 / 9.0}) {
    const double side = std::sqrt(ratio * half);
    const uint32_t w = static_cast<uint32_t>(side);
    const uint32_t h = static_cast<uint32_t>(side / ratio);
    // Both sides were cut to whole pixels, so this product rejects shapes that only come close.
    // For 1843200 bytes, 4:3 gives 1108 × 831, which misses 921600, then 16:9 gives 1280 × 720,
    // which hits it.
    if (w * h == half)
      return {Geometry{static_cast<int32_t>(w), static_cast<int32_t>(h), 1, 1}, GuessMiss::NONE};
  }
  return {NO_GEOMETRY, GuessMiss::NO_FIT};
}

std::string guess_miss_line(const GeometryGuess &guess, int64_t byte_count) {
  switch (guess.miss) {
    case GuessMiss::NONE:
      break;
    case GuessMiss::NOT_PLAUSIBLE:
      return format_text(
          "file size:%" PRId64 " bytes is not plausible (failed to guess width/height)\n",
          byte_count);
    case GuessMiss::NO_FIT:
      return format_text("size:%" PRId64 " bytes (failed to guess width/height)\n", byte_count);
  }
  return "";
}

}  // namespace rawyuv
