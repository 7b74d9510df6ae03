// The GIMP-free half of the load dialog's preview: which picture pixel each
// preview pixel shows, and the rows of one redraw read from the load's
// opened input. A shell only hands the rows to its preview widget.
#pragma once

#include <cstdint>
#include <functional>

#include "core/format/geometry.h"
#include "core/load/input_file.h"

namespace rawyuv {

// Picture coordinate shown at preview index `index`: index × scale rounded
// to nearest, halves to even (the FPU's default mode), as 64 bits so that no
// product can wrap.
int64_t preview_to_picture(int32_t index, double scale);

// What one redraw of a pw × ph preview draws for the picture of `g`: the
// whole picture, scaled down by one factor both ways until it fits (never
// up), in the middle of the preview. The shell draws the area around it
// as no picture (GIMP's checkerboard); white is kept for picture pixels
// the file has no data for.
struct PreviewPlan {
  double scale;   // picture pixels per preview pixel, both ways: the largest of
                  // W / pw, H / ph and 1
  int32_t cols;   // preview columns the picture covers: 1..pw
  int32_t rows;   // preview rows it covers: 1..ph
  int32_t left;   // first of those columns: (pw - cols) / 2
  int32_t top;    // first of those rows: (ph - rows) / 2
};

// False when no picture is drawn at all: no preview area, a
// geometry with a zero or negative field or more than MAX_SUBIMAGES
// sub-images either way, or a picture larger than GIMP can hold (whose
// offsets and buffers the preview does not try to handle). Preview column
// left + c shows picture column preview_to_picture(c, scale), row top + r
// picture row preview_to_picture(r, scale); both stay inside the picture.
bool plan_preview(const Geometry &g, int32_t pw, int32_t ph, PreviewPlan *plan);

// Fills preview_row (cols pixels of bpp bytes) from picture row y of
// `input`: one stored row of w × 2 bytes per sub-image column is read into
// raw_row and converted into full_row (at least W × bpp bytes), which is
// then sampled at cols columns. Parts of the row that lie at or beyond
// input.size() or cannot be read in full, and columns beyond the picture,
// are white; so is the whole row for an input that is not open. bpp is 3
// or 4; the fourth byte is left as it is.
void preview_render_row(const InputFile &input, const Geometry &g, ByteOrder order,
                       uint8_t *preview_row, uint8_t *full_row, uint8_t *raw_row, int32_t cols,
                       int32_t y, double scale, int32_t bpp);

// Receives the picture's part of preview row r: cols RGB pixels from
// preview column x on. The row is valid during the call.
using PreviewRowSink =
    std::function<void(int32_t x, int32_t r, const uint8_t *rgb, int32_t cols)>;

// The picture's part of one redraw: makes and hands over, top to bottom,
// each preview row the picture covers (rows top to top + rows - 1), the
// columns left to left + cols - 1 of each. An input that is not open has
// no data: its picture is white. Returns false, handing over nothing, when
// the plan draws nothing or the buffers cannot be allocated; the preview
// then shows no picture.
bool preview_render_rows(const InputFile &input, const Geometry &g, ByteOrder order, int32_t pw,
                         int32_t ph, const PreviewRowSink &sink);

// Receives preview row r of the area as no picture: cols RGBA pixels from
// the preview's left edge, all transparent (a preview area shows them as
// GIMP's checkerboard). The row is valid during the call.
using ClearRowSink = std::function<void(int32_t r, const uint8_t *rgba, int32_t cols)>;

// Hands over the ph rows of a pw-wide preview as no picture, top to
// bottom; what each redraw draws first, the picture's part over it.
void preview_clear_rows(int32_t pw, int32_t ph, const ClearRowSink &sink);

}  // namespace rawyuv
