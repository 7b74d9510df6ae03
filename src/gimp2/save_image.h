// Writes an RGB or RGBA drawable as raw 4:2:2 bytes, whole or cut into the
// sub-image matrix of the call's settings.
#pragma once

#include <libgimp/gimp.h>

#include "gimp2/settings.h"

namespace rawyuv::gimp2 {

// GIMP_PDB_SUCCESS, or GIMP_PDB_EXECUTION_ERROR with the reason recorded
// in error (a gray or indexed drawable also prints GIMP 2.10's line). The
// file is replaced only by the whole picture: a refused drawable, a target
// that is no regular file and a write that fails all leave an existing
// file of that name untouched.
GimpPDBStatusType save_image(const RawYuvContext &ctx, const gchar *filename, gint32 drawable_id,
                             GError **error);

}  // namespace rawyuv::gimp2
