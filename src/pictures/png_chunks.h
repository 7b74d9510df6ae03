// Whether the bytes of a PNG file are all there: the signature, then
// every chunk complete with its CRC, IHDR among them, up to IEND. For
// files another program wrote (GIMP, in the converter's GIMP engine),
// whose exporters do not all report a failed last write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rawyuv {

// "" when whole, with the IHDR's size in *width and *height; else what
// is wrong.
std::string png_chunks_whole(const uint8_t *bytes, size_t size, int64_t *width, int64_t *height);

}  // namespace rawyuv
