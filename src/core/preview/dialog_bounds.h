// Bounds and sizes of the load dialog's controls, GIMP-free so that tests
// and both shells reach them.
#pragma once

#include <algorithm>
#include <cstdint>

// Upper bound of the width and height scales for a file of file_size bytes
// (-1 when unknown): half the size, a picture one pixel high. The control
// ends up in a 32-bit field, so the bound stops at INT32_MAX; and it never
// drops below the lower bound 1, which a file of fewer than 2 bytes would
// otherwise give.
constexpr int32_t side_upper_bound(int64_t file_size) {
  return int32_t(std::clamp<int64_t>(file_size / 2, 1, INT32_MAX));
}

// The geometry the load dialog opens with when nothing fits the file: the
// size of its preview, one picture.
constexpr int32_t DIALOG_DEFAULT_WIDTH = 350;
constexpr int32_t DIALOG_DEFAULT_HEIGHT = 233;

// The preview's size request, and the delay between a change and its
// redraw: changes within it fold into one.
constexpr int32_t PREVIEW_REQUEST_WIDTH = 350;
constexpr int32_t PREVIEW_REQUEST_HEIGHT = 233;
constexpr uint32_t PREVIEW_DELAY_MS = 70;
