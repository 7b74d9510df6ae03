// The export procedure's dialog: the byte order and the matrix of
// sub-images the picture is cut into.
#pragma once

#include <optional>

#include <libgimp/gimpui.h>

#include "core/save/image_layout.h"

namespace rawyuv::gimp3 {

// Runs the dialog over the call's config, whose arguments its controls
// edit. Above the fields it says what the picture is written as, marked
// where that is not the layout the image was `loaded` with. TRUE only for
// Export. Needs an open display.
gboolean export_dialog(GimpProcedure *procedure, GimpProcedureConfig *config, GimpImage *image,
                       const std::optional<Layout> &loaded);

}  // namespace rawyuv::gimp3
