// The interactive face of the load procedure: byte order, processors,
// sub-image size and matrix, with a live preview of the load's input.
#pragma once

#include <string>

#include <glib.h>

#include "core/load/input_file.h"
#include "gimp2/settings.h"

namespace rawyuv::gimp2 {

// Response id of the Reset button.
constexpr int RESPONSE_RESET = 1;

// Runs the dialog until Open, Cancel or the window is closed. Every control
// writes into *vals as it changes. `input` is the load's opened input, which
// the preview only reads, and whose size bounds the width and height. The
// dialog shows the file's name and size, `guess_note` (why the size chose
// no geometry; none when empty) and, as the fields change, the bytes the
// geometry needs against the file's, and the check box of the choice to
// open files of a known size without the dialog, which writes
// *open_known_sizes. Enter is Open. TRUE only for Open. Needs an open
// display (see dialog_display.h).
gboolean load_dialog(RawYuvVals *vals, bool *open_known_sizes, const InputFile &input,
                     const gchar *filename, const std::string &guess_note);

}  // namespace rawyuv::gimp2
