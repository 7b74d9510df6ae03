// One stored row of 4:2:2 bytes to RGB pixels and back. The context's
// y_offset, u_offset and v_offset select the byte order, so one code path
// serves UYVY and YUYV. Pixels lie `stride` bytes apart (3 for RGB, 4 for
// RGBA); the fourth byte of a 4-byte pixel is never read or written.
//
// Odd counts: a row of n pixels is always 2 × n bytes, so an odd row ends
// with half a pair holding the last pixel's Y and Cb. pack_row writes that
// half pair; unpack_row reads it and gives the last pixel a neutral Cr (0),
// never reading past the row.
#pragma once

#include <cstdint>

#include "plugin/settings.h"

// dst holds count × stride bytes, src the 2 × count bytes of the row.
// Both pixels of a pair take the pair's Cb and Cr as they are.
void unpack_row(const RawYuvContext *ctx, uint8_t *dst, const uint8_t *src,
                int32_t count, int32_t stride);

// src holds count × stride bytes, dst the 2 × count bytes of the row. Each
// pair carries the chroma of its left pixel.
void pack_row(const RawYuvContext *ctx, const uint8_t *src, uint8_t *dst,
              int32_t count, int32_t stride);
