// The interactive face of the save procedure: byte order and the matrix of
// sub-images the picture is cut into.
#pragma once

#include <optional>

#include <glib.h>

#include "core/save/image_layout.h"
#include "gimp2/settings.h"

namespace rawyuv::gimp2 {

// Runs the dialog once. Its controls write raw_type, subimages_x and
// subimages_y of vals as they change; no other field is touched. Above the
// fields it says, as they change, what a drawable of width × height is
// written as, marked where that is not the layout the image was `loaded`
// with; under them, when the file would be read back by its size as
// another geometry, and how to load it as written. Enter is OK. TRUE only
// for OK. Needs an open display (see dialog_display.h).
gboolean save_dialog(RawYuvVals *vals, guint32 width, guint32 height,
                     const std::optional<Layout> &loaded);

}  // namespace rawyuv::gimp2
