// guess_geometry over any 64-bit byte count: the geometry is always in
// range, a reported fit accounts for every byte, and exactly a miss has a
// console line. (Bytes past the ones a count takes are ignored, so that
// every seed of the corpus stays a valid input.)
#include <cstdint>

#include "core/format/geometry_guess.h"
#include "fuzz_input.h"

using namespace rawyuv;

namespace {

// Byte counts near the ones the camera sizes give are where the search
// decides; a selector byte aims there, otherwise the count is taken raw.
int64_t byte_count_from(rawyuv_fuzz::FuzzInput &in) {
  const uint8_t how = in.take<uint8_t>();
  switch (how % 4) {
    case 0:
      return in.take<int64_t>();
    case 1: {
      const Geometry &m = known_matrices[in.take<uint8_t>() % 9];
      const Geometry &s = known_sizes[in.take<uint8_t>() % 23];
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
  const GeometryGuess guess = guess_geometry(byte_count);
  const int32_t sx = guess.geometry.across, sy = guess.geometry.down;
  const int32_t w = guess.geometry.width, h = guess.geometry.height;
  FUZZ_CHECK(guess.found() == (w != 0), "found %d but %d x %d", int(guess.found()), w, h);
  FUZZ_CHECK(guess_miss_line(guess, byte_count).empty() == guess.found(),
             "console line \"%s\" for a guess that found %d",
             guess_miss_line(guess, byte_count).c_str(), int(guess.found()));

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
