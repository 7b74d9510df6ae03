// Creates a new image from the load's opened input with the given settings
// and fills its one layer through its GeglBuffer.
#pragma once

#include <libgimp/gimp.h>

#include "core/load/input_file.h"
#include "core/load/load_policy.h"
#include "core/pixels/pixel_rows.h"

namespace rawyuv::gimp3 {

// The new image, in `precision`, or null with *error set where the user needs a message
// (none for settings without a size); nothing is left behind in GIMP on
// failure. Progress only when `interactive`. Console lines about the
// decode go to standard error.
GimpImage *load_image(const InputFile &input, const LoadSettings &settings, Precision precision,
                      const gchar *display_name, bool interactive, GError **error);

}  // namespace rawyuv::gimp3
