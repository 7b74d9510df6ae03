// A picture as the picture-file layer passes it around: 8-bit R'G'B', 3
// bytes a pixel, rows back to back, no padding.
#pragma once

#include <cstdint>
#include <vector>

namespace rawyuv {

struct RgbPicture {           // 8-bit R'G'B', 3 bytes a pixel, rows back to back
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;   // width * height * 3 bytes
};

}  // namespace rawyuv
