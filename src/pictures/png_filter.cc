// Plain loops over the bytes of a row that the compiler vectorizes: each
// filter reads only unfiltered rows, so every byte is independent of the
// filtered ones before it.
#include "pictures/png_filter.h"

#include <cstdlib>
#include <cstring>

namespace rawyuv {

namespace {

constexpr size_t PIXEL_BYTES = 3;

// In 16 bits and without branches, which the compiler vectorizes.
inline uint8_t paeth_predictor(int16_t a, int16_t b, int16_t c) {
  const int16_t pa = static_cast<int16_t>(std::abs(b - c));
  const int16_t pb = static_cast<int16_t>(std::abs(a - c));
  const int16_t pc = static_cast<int16_t>(std::abs(a + b - 2 * c));
  const int16_t b_or_c = pb <= pc ? b : c;
  return static_cast<uint8_t>((pa <= pb) & (pa <= pc) ? a : b_or_c);
}

// Sum of the filtered bytes as signed values, |-128| counted as 128.
uint64_t signed_sum(const uint8_t *bytes, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i)
    sum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<int8_t>(bytes[i]))));
  return sum;
}

}  // namespace

void filter_row(PngFilter filter, uint8_t *out, const uint8_t *row, const uint8_t *above,
                size_t bytes) {
  // Without a row above, PNG takes a row of zeros: Up is None, Average
  // halves the left byte and Paeth is Sub.
  const size_t lead = bytes < PIXEL_BYTES ? bytes : PIXEL_BYTES;
  switch (filter) {
    case PngFilter::NONE:
      std::memcpy(out, row, bytes);
      return;
    case PngFilter::SUB:
      std::memcpy(out, row, lead);
      for (size_t i = PIXEL_BYTES; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(row[i] - row[i - PIXEL_BYTES]);
      return;
    case PngFilter::UP:
      if (above == nullptr) {
        std::memcpy(out, row, bytes);
        return;
      }
      for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(row[i] - above[i]);
      return;
    case PngFilter::AVERAGE:
      if (above == nullptr) {
        std::memcpy(out, row, lead);
        for (size_t i = PIXEL_BYTES; i < bytes; ++i)
          out[i] = static_cast<uint8_t>(row[i] - (row[i - PIXEL_BYTES] >> 1));
        return;
      }
      for (size_t i = 0; i < lead; ++i)
        out[i] = static_cast<uint8_t>(row[i] - (above[i] >> 1));
      for (size_t i = PIXEL_BYTES; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(row[i] - ((row[i - PIXEL_BYTES] + above[i]) >> 1));
      return;
    case PngFilter::PAETH:
      if (above == nullptr) {
        filter_row(PngFilter::SUB, out, row, nullptr, bytes);
        return;
      }
      // Left and upper left are 0 for the first pixel: the predictor is the byte above.
      for (size_t i = 0; i < lead; ++i)
        out[i] = static_cast<uint8_t>(row[i] - paeth_predictor(0, above[i], 0));
      for (size_t i = PIXEL_BYTES; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(
            row[i] - paeth_predictor(row[i - PIXEL_BYTES], above[i], above[i - PIXEL_BYTES]));
      return;
  }
}

AdaptiveRowFilter::AdaptiveRowFilter(size_t bytes) : bytes_(bytes), candidate_(bytes) {}

void AdaptiveRowFilter::filter(uint8_t *out, const uint8_t *row, const uint8_t *above) {
  static const PngFilter FILTERS[] = {PngFilter::NONE, PngFilter::SUB, PngFilter::UP,
                                      PngFilter::AVERAGE, PngFilter::PAETH};
  // The best so far stays in out + 1; a better candidate is copied over it.
  uint64_t best_sum = UINT64_MAX;
  for (PngFilter f : FILTERS) {
    if (above == nullptr && (f == PngFilter::UP || f == PngFilter::PAETH))
      continue;  // the same bytes as None and Sub
    uint8_t *target = best_sum == UINT64_MAX ? out + 1 : candidate_.data();
    filter_row(f, target, row, above, bytes_);
    const uint64_t sum = signed_sum(target, bytes_);
    if (sum < best_sum) {
      if (target != out + 1)
        std::memcpy(out + 1, target, bytes_);
      best_sum = sum;
      out[0] = static_cast<uint8_t>(f);
    }
  }
}

}  // namespace rawyuv
