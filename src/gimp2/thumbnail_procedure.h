// The thumbnail procedure file-raw-yuv-422-load-thumb, which GIMP's Open
// dialog calls for its preview: registered as the load procedure's
// thumbnail loader, and run on its own, apart from the dispatcher.
#pragma once

#include <libgimp/gimp.h>

namespace rawyuv::gimp2 {

// Installs the procedure and registers it as the thumbnail loader of
// `load_procedure`; from query().
void install_thumbnail_procedure(const gchar *load_procedure);

// One call: filename and thumb-size in; the thumbnail image, the full
// picture's width and height, its image type and layer count out. Never a
// dialog, never the kept values. The return values live in a static array,
// as run() hands them to libgimp after returning.
void run_thumbnail(gint nparams, const GimpParam *param, gint *nreturn_vals,
                   GimpParam **return_vals);

}  // namespace rawyuv::gimp2
