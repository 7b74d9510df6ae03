// Width, height and sub-image matrix from a byte count alone: first the
// known camera sizes in the known matrices, then a single picture of 4:3 or
// 16:9 shape.
#pragma once

#include <cstdint>

struct KnownSize {
  int32_t width;
  int32_t height;
};

struct KnownMatrix {
  int32_t across;
  int32_t down;
};

extern const KnownMatrix known_matrices[9];
extern const KnownSize known_sizes[23];

// Always writes all four outputs: width and height 0 with a 1 × 1 matrix
// when nothing fits, after printing why on standard output. byte_count may
// be -1 (a file that cannot be examined) or larger than 32 bits can hold,
// which no camera writes and is not guessed.
void guess_geometry(int32_t *subimages_x, int32_t *subimages_y, int32_t *width,
                    int32_t *height, int64_t byte_count);
