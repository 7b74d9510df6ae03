// The filtered rows of one band of a picture, as PNG stores them (a filter
// type byte before each row's filtered bytes). Each band takes one of three
// ways, whichever compresses a sample of its rows smallest at libdeflate's
// fastest level: each row's filter chosen by the smallest signed sum
// (AdaptiveRowFilter), Sub for every row, or no filter. Sub alone wins on
// pictures decoded from 4:2:2, where the two pixels of a pair differ by
// their luma only, the same step in R, G and B, which the sums do not see;
// no filter wins where noise leaves nothing to predict (camera frames with
// sensor noise, strong colours cut off at 0 and 255); the adaptive choice
// wins on flat, synthetic pictures.
#pragma once

#include <cstdint>

#include "pictures/rgb_picture.h"

namespace rawyuv {

enum class BandFiltering {
  NONE,      // no filter on any row
  ADAPTIVE,  // each row's filter by the smallest signed sum
  SUB,       // Sub on every row
};

// The way for rows first_row .. first_row + rows - 1 (the sample: up to
// four runs of four rows spread over the band; where sizes tie, ADAPTIVE
// before SUB before NONE). ADAPTIVE when memory runs out for the trial.
BandFiltering choose_band_filtering(const RgbPicture &picture, int32_t first_row, int32_t rows);

// out: rows × (1 + 3 × width) bytes.
void filter_band(const RgbPicture &picture, int32_t first_row, int32_t rows, BandFiltering way,
                 uint8_t *out);

}  // namespace rawyuv
