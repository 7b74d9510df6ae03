// The RGB frame of a raw 4:2:2 picture made in the buffer that holds the
// picture's stored bytes, so that a load holds the frame and a few rows,
// never the stored bytes beside the frame. The buffer holds
// picture_bytes(g) stored bytes at its start and has room for the frame's
// rgb_frame_bytes(g) (1.5 times as many); afterwards it holds the picture's
// rows top to bottom, each picture width × 3 bytes of R'G'B', exactly as
// the plug-in's load converts them.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"

// Bytes of the whole R'G'B' frame: picture width × height × 3.
constexpr int64_t rgb_frame_bytes(const Geometry &g) {
  return picture_width(g) * picture_height(g) * 3;
}

// Stored rows a step of the expansion copies aside at most (fewer when
// they would pass 256 KiB, at least one): the "few rows" beside the frame.
constexpr int64_t ASIDE_BYTES = 256 * 1024;

// Converts every stored row into R'G'B' in place, last row first, each
// stored row to 1.5 times its own offset: a row's pixels only overwrite
// stored rows already converted. For a matrix of sub-images the rows are
// then in stored order (sub-image after sub-image) and are moved into
// picture order. `g` has pixels (every field positive) and fits the
// buffer; false when the rows set aside cannot be had (nothing changed).
bool make_frame_in_place(uint8_t *buffer, const Geometry &g, ByteOrder order);

// The move of a matrix's converted rows from stored order into picture
// order alone, through one sub-image row of room; true for a single
// picture, which is in picture order already. Exposed for tests.
bool stored_rows_to_picture_order(uint8_t *rgb, const Geometry &g);
