// Values the tests build their cases from.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

using namespace rawyuv;

namespace rawyuv_test {

// Sub-image width and height, sub-images across and down.
constexpr Geometry geometry(int32_t width, int32_t height, int32_t across, int32_t down) {
  return Geometry{width, height, across, down};
}

// What a raw file on disk is: its geometry and byte order.
struct RawFormat {
  Geometry geometry;
  ByteOrder order;
};

constexpr RawFormat raw_format(int32_t width, int32_t height, int32_t across, int32_t down,
                               ByteOrder order = ByteOrder::UYVY) {
  return RawFormat{Geometry{width, height, across, down}, order};
}

}  // namespace rawyuv_test
