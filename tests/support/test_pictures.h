// Pictures for the picture-file tests: smooth gradients with edges and a
// little noise, as the converter meets them, in any size.
#pragma once

#include <cstdint>
#include <random>

#include "pictures/rgb_picture.h"

using namespace rawyuv;

namespace rawyuv_test {

inline RgbPicture test_picture(int32_t width, int32_t height, uint32_t seed = 1) {
  RgbPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(size_t{3} * width * height);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-2, 2);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t *p = &picture.rgb[(size_t(y) * width + x) * 3];
      const bool block = (x / 13 + y / 7) % 5 == 0;  // edges
      const int base[3] = {block ? 250 : x * 200 / width, block ? 20 : y * 255 / height,
                           block ? 200 : (x + y) % 256};
      for (int c = 0; c < 3; ++c) {
        const int v = base[c] + noise(random);
        p[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return picture;
}

}  // namespace rawyuv_test
