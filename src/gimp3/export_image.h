// Writes a drawable as raw 4:2:2 bytes, whole or cut into a sub-image
// matrix, reading its pixels from its GeglBuffer in bands.
#pragma once

#include <libgimp/gimp.h>

#include "gimp3/arguments.h"

namespace rawyuv::gimp3 {

// GIMP_PDB_SUCCESS, or GIMP_PDB_EXECUTION_ERROR with *error set. The
// drawable is read as float R'G'B' from an image in floating point and as
// 8-bit R'G'B' from any other (alpha is not written). Progress only
// when `interactive`.
GimpPDBStatusType export_image(GimpDrawable *drawable, const gchar *path,
                               const gchar *display_name, const ExportSettings &settings,
                               bool interactive, GError **error);

}  // namespace rawyuv::gimp3
