// guess_geometry over any 64-bit byte count, starting from any values in
// the four outputs: the outputs always end in range, and a reported fit
// accounts for every byte.
#include <cstdint>

#include "format/geometry_guess.h"
#include "fuzz_input.h"
#include "plugin/settings.h"

namespace {

// Byte counts near the ones the camera sizes give are where the search
// decides; a selector byte aims there, otherwise the count is taken raw.
int64_t byte_count_from(rawyuv_fuzz::FuzzInput &in) {
  const uint8_t how = in.take<uint8_t>();
  switch (how % 4) {
    case 0:
      return in.take<int64_t>();
    case 1: {
      const KnownMatrix &m = known_matrices[in.take<uint8_t>() % 9];
      const KnownSize &s = known_sizes[in.take<uint8_t>() % 23];
      const int64_t exact = int64_t{m.across} * m.down * s.width * s.height * 2;
      return exact + in.take<int16_t>();
    }
    case 2: {
      // Twice a product of two sides: where the 4:3 and 16:9 shapes fit.
      const int64_t w = in.take<uint16_t>();
      const int64_t h = in.take<uint16_t>();
      return 2 * w * h + in.take<int8_t>();
    }
    default:
      // Around the 32-bit edge.
      return int64_t{INT32_MAX} + in.take<int16_t>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  rawyuv_fuzz::FuzzInput in(data, size);
  const int64_t byte_count = byte_count_from(in);
  int32_t sx = in.take<int32_t>();
  int32_t sy = in.take<int32_t>();
  int32_t w = in.take<int32_t>();
  int32_t h = in.take<int32_t>();

  guess_geometry(&sx, &sy, &w, &h, byte_count);

  FUZZ_CHECK(sx >= 1 && sx <= MAX_SUBIMAGES && sy >= 1 && sy <= MAX_SUBIMAGES,
             "matrix %d x %d for %lld bytes", sx, sy, static_cast<long long>(byte_count));
  FUZZ_CHECK((w == 0) == (h == 0), "only one side guessed: %d x %d for %lld bytes", w, h,
             static_cast<long long>(byte_count));
  if (w == 0) {
    FUZZ_CHECK(sx == 1 && sy == 1, "no fit but a %d x %d matrix", sx, sy);
  } else {
    FUZZ_CHECK(w > 0 && h > 0, "negative fit %d x %d", w, h);
    const int64_t bytes = int64_t{w} * h * sx * sy * 2;
    FUZZ_CHECK(bytes == byte_count, "fit %d x %d in %d x %d holds %lld bytes, not %lld", w, h,
               sx, sy, static_cast<long long>(bytes), static_cast<long long>(byte_count));
  }
  return 0;
}
