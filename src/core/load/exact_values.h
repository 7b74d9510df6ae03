// The values a caller gives a load that takes its geometry exactly as
// given (the exact-geometry procedure of each shell), checked before the
// file is looked at: a script that asks for something the plug-in never
// reads gets told so instead of a quietly corrected picture.
#pragma once

#include <cstdint>
#include <optional>

#include "core/format/geometry.h"
#include "core/format/geometry_guess.h"
#include "core/report/reason.h"
#include "core/texts/read_back.h"

namespace rawyuv {

// Why these values cannot be loaded, or none:
//   "Could not open '%s': width and height must be 1 or more, not %d x %d"
//   "Could not open '%s': subimages-x and subimages-y must be 1 to 5, not %d x %d"
//   "Could not open '%s': raw-type must be 0 (UYVY) or 1 (YUYV), not %d"
std::optional<Reason> exact_values_refusal(const Geometry &g, int32_t raw_type,
                                           const char *display_name);

// A load that takes the values of the last interactive load when none was
// kept:
//   "Could not open '%s': no geometry is kept from an earlier interactive
//   load; give it with RUN-NONINTERACTIVE"
Reason nothing_kept_refusal(const char *display_name);

// A load given some values by name, 0 x 0 standing for "guess the size"
// (GIMP 3's load): a width without a height, or the reverse, is refused as
// above; a matrix other than 1 x 1 without a size only where the guess of
// the file's size (`guess`) gives another matrix:
//   "Could not open '%s': subimages-x 5 and subimages-y 5 need a width and
//   height; the file's 1,200,000 bytes are guessed as one picture of 800 x 750"
//   (or "...; no known geometry has 4,800 bytes")
// A byte order or processor count alone applies to the guessed geometry.
std::optional<Reason> partial_values_refusal(const Geometry &given, const GeometryGuess &guess,
                                             int64_t byte_count, const char *display_name);

// A load that may not ask (non-interactive, last values) of a file whose
// size fits no geometry and that was given none:
//   "Could not open '%s': no known geometry has 4,800 bytes; to load it,
//   call file-raw-yuv-422-load-raw with its width, height, subimages-x,
//   subimages-y and raw-type"   (GIMP 3: "... file-raw-yuv-422-load with
//   #:width, #:height, ...")
Reason no_geometry_refusal(int64_t byte_count, const char *exact_procedure,
                           ArgumentWording wording, const char *display_name);

// Processors given with the values: 0 or below stands for the host's
// default, anything else is brought into 1..32.
constexpr int32_t exact_processors(int32_t given, int32_t host_default) {
  return given <= 0 ? clamp_processors(host_default) : clamp_processors(given);
}

}  // namespace rawyuv
