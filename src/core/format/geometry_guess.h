// Width, height and sub-image matrix from a byte count alone: first the
// known camera sizes in the known matrices, then a single picture of 4:3 or
// 16:9 shape. Nothing is printed; a shell prints guess_miss_line.
#pragma once

#include <cstdint>
#include <string>

#include "core/format/geometry.h"

namespace rawyuv {

// The tables in search order: every size is tried in a matrix before the
// next matrix. Only width and height, or only across and down, are used.
extern const Geometry known_matrices[9];
extern const Geometry known_sizes[23];

enum class GuessMiss {
  NONE,           // a geometry was found
  NOT_PLAUSIBLE,  // below 4, odd, beyond 32 bits, or -1 (not examined)
  NO_FIT,         // a plausible count that fits no known size or shape
};

struct GeometryGuess {
  Geometry geometry;  // NO_GEOMETRY (0 x 0 in 1 x 1) when nothing fits
  GuessMiss miss;
  bool found() const { return miss == GuessMiss::NONE; }
};

// byte_count may be -1 (a file that could not be examined) or larger than
// 32 bits can hold, which no camera writes and is not guessed.
GeometryGuess guess_geometry(int64_t byte_count);

// The console line of a guess that found nothing, with its newline, as a
// shell prints it on standard output; "" for a guess that found one:
//   "file size:%d bytes is not plausible (failed to guess width/height)\n"
//   "size:%d bytes (failed to guess width/height)\n"
std::string guess_miss_line(const GeometryGuess &guess, int64_t byte_count);

}  // namespace rawyuv
