// What the load and export dialogs share: the "Image" frame with the byte
// order as a combo box and the other arguments as scale entries, labelled
// and explained as in the 2.10 dialogs, and Enter in any entry pressing the
// dialog's action button.
#pragma once

#include <initializer_list>

#include <libgimp/gimpui.h>

namespace rawyuv::gimp3 {

// One control of the "Image" frame: the argument it edits and its tooltip.
struct ImageControl {
  const char *argument;
  const char *tooltip;
};

// Builds the frame with the byte-order combo box first, then a scale entry
// per control in order, and fills it into the dialog. Returns the frame.
GtkWidget *fill_image_frame(GimpProcedureDialog *dialog,
                            std::initializer_list<ImageControl> scales);

// The scale entry the dialog made for an argument.
GimpScaleEntry *scale_entry_of(GimpProcedureDialog *dialog, const char *argument);

// A GIMP without its interface (a batch, say) has no window for the
// dialog to stay over: libgimpui's procedure dialog would then fail an
// assertion on the console when it maps. Call right after making the
// dialog; without such a window it shows as a window of its own, quietly.
void stay_apart_without_gimp_window(GtkWidget *dialog);

}  // namespace rawyuv::gimp3
