// The values a caller gives a load that takes its geometry exactly as
// given (the exact-geometry procedure of each shell), checked before the
// file is looked at: a script that asks for something the plug-in never
// reads gets told so instead of a quietly corrected picture.
#pragma once

#include <cstdint>
#include <optional>

#include "core/format/geometry.h"
#include "core/format/reason.h"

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

// Processors given with the values: 0 or below stands for the host's
// default, anything else is brought into 1..32.
constexpr int32_t exact_processors(int32_t given, int32_t host_default) {
  return given <= 0 ? clamp_processors(host_default) : clamp_processors(given);
}
