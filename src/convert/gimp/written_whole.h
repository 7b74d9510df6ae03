// Whether a picture file another program wrote (GIMP, in the GIMP engine)
// is there whole: GIMP's exporters do not all report a failed last write
// or close, so a file cut short by a full disk would otherwise count as
// written. PNG: every chunk complete with its CRC, up to IEND, of the
// size expected; binary PPM: the header and all its pixels; JPEG: from SOI
// to EOI; any other: not empty.
#pragma once

#include <cstdint>
#include <string>

namespace rawyuv::convert {

// "" when whole; else what is wrong. width or height 0: not known.
std::string written_whole(const std::string &path, int64_t width, int64_t height);

}  // namespace rawyuv::convert
