// Byte layout of a raw 4:2:2 file: rows of w pixel pairs, sub-images of h
// rows, the across × down sub-images one after another in matrix order
// (matrix rows top to bottom, within a row the columns left to right). No
// header, no padding. Every size and offset is 64-bit.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

namespace rawyuv {

// Bytes of one stored row of a sub-image: 2 × width.
constexpr int64_t stored_row_bytes(int32_t width) { return int64_t{2} * width; }

// Where luma, Cb and Cr lie within a 4-byte pair; the second luma sample
// is at y + 2.
struct PairOffsets {
  int32_t y, u, v;
};

constexpr PairOffsets pair_offsets(ByteOrder order) {
  return order == ByteOrder::YUYV ? PairOffsets{0, 1, 3} : PairOffsets{1, 0, 2};
}

// Offset of stored row r of sub-image (tx, ty).
int64_t stored_row_offset(const Geometry &g, int32_t tx, int32_t ty, int32_t r);

}  // namespace rawyuv
