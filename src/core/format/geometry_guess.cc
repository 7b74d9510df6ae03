#include "format/geometry_guess.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <initializer_list>

const KnownMatrix known_matrices[9] = {
    {1, 1}, {1, 2}, {2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4}, {5, 4}, {5, 5},
};

// Sub-image sizes that the camera add-on writes, in search order. 1024 × 680
// appears twice; the first occurrence always decides.
const KnownSize known_sizes[23] = {
    {1120, 746}, {1872, 1080}, {1024, 680}, {1560, 884}, {944, 632},
    {928, 616},  {1576, 1048}, {1576, 632}, {720, 480},  {1056, 704},
    {1720, 974}, {1280, 580},  {640, 480},  {1024, 680}, {1056, 756},
    {1728, 972}, {1680, 945},  {1280, 560}, {1152, 768}, {1904, 1270},
    {1920, 1080}, {1920, 540}, {960, 540},
};

void guess_geometry(int32_t *subimages_x, int32_t *subimages_y, int32_t *width,
                    int32_t *height, int64_t byte_count) {
  *width = 0;
  *height = 0;
  *subimages_x = 1;
  *subimages_y = 1;

  if (byte_count < 4 || byte_count % 2 != 0 || byte_count > INT32_MAX) {
    printf("file size:%" PRId64 " bytes is not plausible (failed to guess width/height)\n",
           byte_count);
    return;
  }

  for (const KnownMatrix &matrix : known_matrices) {
    for (const KnownSize &size : known_sizes) {
      const int64_t bytes =
          int64_t{matrix.across} * size.width * size.height * matrix.down * 2;
      if (bytes == byte_count) {
        *width = size.width;
        *height = size.height;
        *subimages_x = matrix.across;
        *subimages_y = matrix.down;
        return;
      }
    }
  }

  const uint32_t half = static_cast<uint32_t>(byte_count / 2);
  for (const double ratio : {4.0 / 3.0, 16.0 / 9.0}) {
    const double side = std::sqrt(ratio * half);
    const uint32_t w = static_cast<uint32_t>(side);
    const uint32_t h = static_cast<uint32_t>(side / ratio);
    if (w * h == half) {
      *width = static_cast<int32_t>(w);
      *height = static_cast<int32_t>(h);
      return;
    }
  }

  printf("size:%" PRId64 " bytes (failed to guess width/height)\n", byte_count);
}
