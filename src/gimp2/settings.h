// The settings record that GIMP keeps between calls, and one call's
// conversion context. Both are plain records; no libgimp here, so the format
// code and its tests can use them.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t MAX_PROCESSORS = 32;
constexpr int32_t MAX_SUBIMAGES = 5;

constexpr int32_t RAW_TYPE_UYVY = 0;
constexpr int32_t RAW_TYPE_YUYV = 1;

// Seven 32-bit integers in this order, stored as one 28-byte block in the
// PDB data store under the name of the procedure that ran.
struct RawYuvVals {
  int32_t valid;           // 1 once a run has stored these values
  int32_t num_processors;  // 1: sequential decoder, more: parallel decoder
  int32_t width;           // of one sub-image, 0 = no value yet
  int32_t height;          // of one sub-image, 0 = no value yet
  int32_t subimages_x;     // columns of the matrix, 1..5
  int32_t subimages_y;     // rows of the matrix, 1..5
  int32_t raw_type;        // 0 UYVY, 1 YUYV; anything else reads as UYVY
};
static_assert(sizeof(RawYuvVals) == 28, "the stored block is 28 bytes");

struct RawYuvContext {
  RawYuvVals *vals;        // not owned
  // Loading: the input file's size, -1 when it cannot be examined.
  // Saving: the bytes the written data will hold. 64 bits so that large
  // files and drawables never wrap around.
  int64_t file_size;
  int32_t y_offset;        // first luma sample within a 4-byte pixel pair
  int32_t u_offset;        // Cb within a pair
  int32_t v_offset;        // Cr within a pair
  int32_t interactive;     // progress is shown only when 1
  int32_t preview_active;  // 1 while the load dialog and its preview exist
  int32_t preview_timer;   // pending redraw timeout, -1 when none
  FILE *fp;                // input file held open for the load dialog
};

// The record a call starts from before anything is fetched or guessed.
RawYuvVals fresh_vals(int32_t num_processors);

// Sets the context's byte offsets from raw_type of vals, or of the context's
// own record when vals is null; UYVY when there is no record at all.
void select_byte_order(RawYuvContext *ctx, const RawYuvVals *vals);

// A stored record can be written by any script, so it is outside input.
// Brings every field into the range the loader and writer accept: a width
// or height that is not positive becomes 0 ("no value"), sub-image counts
// are clamped to 1..5 and processors to 1..32. Returns true when a field
// had to be changed.
bool sanitize_vals(RawYuvVals *vals);

// A byte count that fits a known geometry gives the whole geometry, over
// whatever the record held: `guessed` is `vals` with guess_geometry's width,
// height and matrix. False, with `guessed` untouched, when nothing fits.
// `guessed` may be `vals` itself.
bool guess_vals(const RawYuvVals &vals, int64_t byte_count, RawYuvVals *guessed);

// The save parameters "subimages-x" and "subimages-y": above 5 gives 5,
// 0 or below gives 1.
int32_t clamp_subimages(int32_t count);

int32_t clamp_processors(int64_t count);
