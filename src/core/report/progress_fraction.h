#pragma once

namespace rawyuv {

// Pixels done over all pixels, clamped to 0.0 .. 1.0, as a progress bar
// takes it. The last piece of a picture gives exactly 1.0.
inline double progress_fraction(double done, double total) {
  if (total <= 0.0)
    return 1.0;
  const double f = done / total;
  return f > 1.0 ? 1.0 : f < 0.0 ? 0.0 : f;
}

}  // namespace rawyuv
