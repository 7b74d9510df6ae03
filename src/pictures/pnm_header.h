// The header of a binary PPM (P6) or PGM (P5): the magic, then width,
// height and the largest sample value, each after white space and
// comments (# to the end of the line), the last ended by exactly one
// white-space byte, after which the samples begin. The one reading of it,
// for the picture reader and for checking a PPM another program wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace rawyuv {

struct PnmHeader {
  char kind = 0;  // '6': PPM, '5': PGM
  int64_t width = 0, height = 0, maxval = 0;
  size_t bytes = 0;  // the header's length: where the samples begin
};

enum class PnmHeaderRead {
  OK,
  NOT_PNM,     // no "P6" or "P5" at the start
  BAD_HEADER,  // a number missing, over 2^40, or the header cut short
};

// From the file's current place, which it leaves at the first sample.
PnmHeaderRead read_pnm_header(FILE *file, PnmHeader *header);
// From the bytes of a whole file.
PnmHeaderRead read_pnm_header(const uint8_t *bytes, size_t size, PnmHeader *header);

}  // namespace rawyuv
