// Sizes and timing of the load dialog, the same in either GIMP.
#pragma once

#include <cstdint>

// The geometry the load dialog opens with when nothing fits the file: the
// size of its preview, one picture.
constexpr int32_t DIALOG_DEFAULT_WIDTH = 350;
constexpr int32_t DIALOG_DEFAULT_HEIGHT = 233;

// The preview's size request, and the delay between a change and its
// redraw: changes within it fold into one.
constexpr int32_t PREVIEW_REQUEST_WIDTH = 350;
constexpr int32_t PREVIEW_REQUEST_HEIGHT = 233;
constexpr uint32_t PREVIEW_DELAY_MS = 70;
