// An image of two layers for the tests of what a save writes: a picture
// opened from a PPM file and a smaller blue layer over it at an odd
// offset, the blue one active. Saving its active drawable writes the blue
// layer; exporting what the user sees writes the composition.
#pragma once

#include <string>

#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace rawyuv_test {

struct BlueLayer {
  static constexpr int x = 5, y = 3, width = 32, height = 24;
};

// Scheme that makes the image from `ppm` and gives it.
inline std::string two_layer_image(const std::string &ppm) {
  return "(rawyuv-two-layer-image " + q(ppm) + " " + n(BlueLayer::x) + " " + n(BlueLayer::y) +
         " " + n(BlueLayer::width) + " " + n(BlueLayer::height) + ")";
}

// What the image shows: `background` with the blue layer over it.
inline Picture composed(const Picture &background) {
  Picture out = background;
  for (int y = BlueLayer::y; y < BlueLayer::y + BlueLayer::height; ++y)
    for (int x = BlueLayer::x; x < BlueLayer::x + BlueLayer::width; ++x) {
      uint8_t *px = &out.rgb[(size_t(y) * out.width + x) * 3];
      px[0] = 0, px[1] = 0, px[2] = 255;
    }
  return out;
}

// The active layer alone.
inline Picture blue_layer() {
  Picture out{BlueLayer::width, BlueLayer::height, {}};
  for (int i = 0; i < BlueLayer::width * BlueLayer::height; ++i)
    out.rgb.insert(out.rgb.end(), {0, 0, 255});
  return out;
}

}  // namespace rawyuv_test
