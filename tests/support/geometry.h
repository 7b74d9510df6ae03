// Records the tests build their cases from.
#pragma once

#include <cstdint>

#include "plugin/settings.h"

namespace rawyuv_test {

// The geometry and byte order of a raw file: sub-image width and height,
// sub-images across and down, raw_type (1 YUYV, anything else UYVY).
inline RawYuvVals geometry(int32_t width, int32_t height, int32_t across, int32_t down,
                           int32_t raw_type = RAW_TYPE_UYVY) {
  return RawYuvVals{1, 1, width, height, across, down, raw_type};
}

}  // namespace rawyuv_test
