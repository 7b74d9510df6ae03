// Creates a new image from the load's opened input with the geometry of the
// call's settings and fills its one layer.
#pragma once

#include <libgimp/gimp.h>

#include "core/load/input_file.h"
#include "gimp2/settings.h"

namespace rawyuv::gimp2 {

// Returns the new image's id, or -1, with an error in the G_FILE_ERROR
// domain where the user needs a message (none for a geometry without a
// size); nothing is left behind in GIMP on failure. Console lines about the
// decode go to standard error.
gint32 load_image(const RawYuvContext &ctx, const InputFile &input, const gchar *filename,
                  GError **error);

}  // namespace rawyuv::gimp2
