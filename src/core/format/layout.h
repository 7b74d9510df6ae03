// Byte layout of a raw 4:2:2 file: rows of w pixel pairs, sub-images of h
// rows, the sx × sy sub-images one after another in matrix order (matrix rows
// top to bottom, within a row the columns left to right). No header, no
// padding. Every size and offset is 64-bit: a geometry typed by a user or
// stored by a script may ask for more than 32 bits can count.
#pragma once

#include <cstdint>

#include "plugin/settings.h"

// Bytes of one stored row of a sub-image: 2 × width.
inline int64_t stored_row_bytes(int32_t width) {
  return int64_t{2} * width;
}

// Whole picture, in pixels: width × sx across, height × sy down.
inline int64_t picture_width(const RawYuvVals &vals) {
  return int64_t{vals.width} * vals.subimages_x;
}
inline int64_t picture_height(const RawYuvVals &vals) {
  return int64_t{vals.height} * vals.subimages_y;
}

// Bytes the whole picture takes: w × h × sx × sy × 2.
int64_t picture_bytes(const RawYuvVals &vals);

// Offset of stored row r of sub-image (tx, ty).
int64_t stored_row_offset(const RawYuvVals &vals, int32_t tx, int32_t ty, int32_t r);

// Offset of the part of picture row y that lies in matrix column tx.
int64_t picture_row_offset(const RawYuvVals &vals, int32_t tx, int64_t y);
