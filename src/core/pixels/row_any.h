// Whole vector steps, then the portable kernel for the tail: the one place
// that turns a vector kernel's body, which converts whole steps of pixels
// at a stride of 3, into a row kernel for any count and strides 3 and 4
// (the spirit of libyuv's row_any.cc). A body converts whole steps (each
// a multiple of 16 pixels) of the pixels it is given and says how many,
// and reads and writes only the bytes of the pixels it converts.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/format/geometry.h"
#include "core/pixels/planar_row_reference.h"
#include "core/pixels/row_portable.h"

namespace rawyuv {

// Convert whole steps of the first `count` pixels; return how many.
using UnpackStepsFn = int32_t (*)(uint8_t *rgb, const uint8_t *raw, int32_t count,
                                  ByteOrder order);
using PackStepsFn = int32_t (*)(uint8_t *raw, const uint8_t *rgb, int32_t count,
                                ByteOrder order);

namespace row_any {

// Pixels a body converts at a time through the stride-4 scratch buffer (3
// KiB on the stack): a multiple of every step, and long enough that a
// body's setup of its vector constants on each call costs little.
constexpr int32_t CHUNK = 1024;
// Every step is a multiple of this many pixels.
constexpr int32_t STEP_GRAIN = 16;

inline int32_t chunk_of(int32_t left) { return left < CHUNK ? left : CHUNK; }

// 3-byte pixels to 4-byte ones and back, the fourth byte neither read nor
// written; spread one grain of a constant count (which the compiler
// unrolls) at a time, which measured faster there and not for the gather.
inline void spread_grain(uint8_t *out, const uint8_t *in) {
  for (int32_t j = 0; j < STEP_GRAIN; ++j)
    std::memcpy(out + 4 * j, in + 3 * j, 3);
}

inline void spread_to_four(uint8_t *out, const uint8_t *in, int32_t pixels) {
  for (int32_t j = 0; j < pixels; j += STEP_GRAIN)
    spread_grain(out + 4 * j, in + 3 * j);
}

inline void gather_from_four(uint8_t *out, const uint8_t *in, int32_t pixels) {
  for (int32_t j = 0; j < pixels; ++j)
    std::memcpy(out + 3 * j, in + 4 * j, 3);
}

}  // namespace row_any

inline void unpack_row_any(UnpackStepsFn steps, uint8_t *rgb, const uint8_t *raw, int32_t count,
                           int32_t stride, ByteOrder order) {
  int32_t done = 0;
  if (count > 0 && stride == 3) {
    done = steps(rgb, raw, count, order);
  } else if (count > 0 && stride == 4) {
    // 3-byte pixels spread out to 4, every fourth byte left alone.
    uint8_t scratch[3 * row_any::CHUNK];
    while (done < count) {
      const int32_t n = steps(scratch, raw + 2 * int64_t{done}, row_any::chunk_of(count - done),
                              order);
      if (n <= 0)
        break;
      row_any::spread_to_four(rgb + 4 * int64_t{done}, scratch, n);
      done += n;
    }
  }
  if (count > done)
    unpack_row_portable(rgb + int64_t{stride} * done, raw + 2 * int64_t{done}, count - done,
                        stride, order);
}

inline void pack_row_any(PackStepsFn steps, uint8_t *raw, const uint8_t *rgb, int32_t count,
                         int32_t stride, ByteOrder order) {
  int32_t done = 0;
  if (count > 0 && stride == 3) {
    done = steps(raw, rgb, count, order);
  } else if (count > 0 && stride == 4) {
    // The colours gathered without their fourth bytes, which are never read.
    uint8_t scratch[3 * row_any::CHUNK];
    // Whole grains only: a body converts no partial step anyway.
    while (count - done >= row_any::STEP_GRAIN) {
      const int32_t n =
          row_any::chunk_of(count - done) / row_any::STEP_GRAIN * row_any::STEP_GRAIN;
      row_any::gather_from_four(scratch, rgb + 4 * int64_t{done}, n);
      const int32_t converted = steps(raw + 2 * int64_t{done}, scratch, n, order);
      if (converted <= 0)
        break;
      done += converted;
    }
  }
  if (count > done)
    pack_row_portable(raw + 2 * int64_t{done}, rgb + int64_t{stride} * done, count - done,
                      stride, order);
}

// The planar split (planar_row.h): whole steps (each an even number of
// pixels), then the reference kernel for the tail.
using SplitStepsFn = int32_t (*)(uint8_t *y, uint8_t *cb, uint8_t *cr, const uint8_t *raw,
                                 int32_t count, ByteOrder order);

inline void split_row_any(SplitStepsFn steps, uint8_t *y, uint8_t *cb, uint8_t *cr,
                          const uint8_t *raw, int32_t count, ByteOrder order) {
  const int32_t done = count > 0 ? steps(y, cb, cr, raw, count, order) : 0;
  if (count > done)
    split_row_reference(y + done, cb + done / 2, cr + done / 2, raw + 2 * int64_t{done},
                        count - done, order);
}

}  // namespace rawyuv
