// PNG's row filters (filter method 0) for 8-bit RGB rows, chosen per row by
// the heuristic the PNG specification suggests: the filter whose output
// bytes, read as signed, have the smallest sum of absolute values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rawyuv {

enum class PngFilter : uint8_t { NONE = 0, SUB = 1, UP = 2, AVERAGE = 3, PAETH = 4 };

// One row of `bytes` bytes filtered with `filter` into out (bytes long);
// `above` is the unfiltered row above, or null for the first row.
void filter_row(PngFilter filter, uint8_t *out, const uint8_t *row, const uint8_t *above,
                size_t bytes);

// Scratch rows for the adaptive choice, kept between rows of one band.
class AdaptiveRowFilter {
 public:
  explicit AdaptiveRowFilter(size_t bytes);
  // Writes the filter type byte and the `bytes` filtered bytes to out.
  void filter(uint8_t *out, const uint8_t *row, const uint8_t *above);

 private:
  size_t bytes_;
  std::vector<uint8_t> candidate_;  // one filtered row being weighed
};

}  // namespace rawyuv
