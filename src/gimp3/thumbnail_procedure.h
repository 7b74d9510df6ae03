// The thumbnail procedure file-raw-yuv-422-load-thumb, which GIMP 3's Open
// dialog calls for its preview, set as the load procedure's thumbnail
// loader in registration.cc.
#pragma once

#include <libgimp/gimp.h>

namespace rawyuv::gimp3 {

// A GimpThumbnailProcedure: the thumbnail image, and the full picture's
// width, height, image type and layer count. Never a dialog, never the
// kept values.
GimpProcedure *make_thumbnail_procedure(GimpPlugIn *plug_in);

}  // namespace rawyuv::gimp3
