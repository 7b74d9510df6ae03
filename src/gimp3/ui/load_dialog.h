// The load procedure's dialog: byte order, processors, sub-image size and
// matrix, with a live preview of the load's input.
#pragma once

#include <string>

#include <libgimp/gimpui.h>

#include "core/load/input_file.h"

namespace rawyuv::gimp3 {

// Runs the dialog over the call's config, whose arguments its controls
// edit. `input` is the load's opened input, which the preview only reads
// and whose size bounds the width and height; `path` names it in the
// dialog; `guess_note` says why its size chose no geometry ("" when it
// chose one). TRUE only for Open. Needs an open display.
gboolean load_dialog(GimpProcedure *procedure, GimpProcedureConfig *config,
                     const InputFile &input, const gchar *path, const std::string &guess_note);

}  // namespace rawyuv::gimp3
