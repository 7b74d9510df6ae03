// The settings record that GIMP 2.10 keeps between calls, one call's
// context, and their turn into the core's values at the edge of the shell.
// No libgimp here, so that unit tests reach it.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"
#include "core/load/load_policy.h"

namespace rawyuv::gimp2 {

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

// One call of either procedure.
struct RawYuvContext {
  RawYuvVals *vals;  // the call's record; not owned
  bool interactive;  // GIMP called in RUN-INTERACTIVE: only then is progress shown
};

// The record a call starts from before anything is fetched or guessed.
RawYuvVals fresh_vals(int32_t num_processors);

// The record's fields as core values, and back.
Geometry geometry_of(const RawYuvVals &vals);
void set_geometry(RawYuvVals *vals, const Geometry &g);
ByteOrder byte_order_of(const RawYuvVals &vals);
LoadSettings load_settings_of(const RawYuvVals &vals);

// A stored record can be written by any script, so it is outside input.
// Brings every field into the range the loader and writer accept: a width
// or height that is not positive becomes 0 ("no value"), sub-image counts
// are clamped to 1..5 and processors to 1..32. Returns true when a field
// had to be changed.
bool sanitize_vals(RawYuvVals *vals);

}  // namespace rawyuv::gimp2
