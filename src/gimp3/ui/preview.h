// The load dialog's live preview: a change arms one 70 ms timeout, and the
// timeout redraws the whole preview area from the load's opened input with
// the values the config holds when it fires.
#pragma once

#include <libgimp/gimpui.h>

#include "core/load/input_file.h"

namespace rawyuv::gimp3 {

// What the preview of one load dialog draws from and where it stands. The
// dialog owns it for as long as it runs.
struct PreviewState {
  GimpProcedureConfig *config;  // the dialog's values, read when a redraw runs
  const InputFile &input;       // the load's opened input, read only
  GtkWidget *area;              // the GimpPreviewArea
  bool active;                  // while the dialog and its preview exist
  guint timer;                  // id of the pending redraw timeout, 0 when none
};

// Makes the preview area for `state` (sized as in 2.10, redrawn after each
// size allocation and each change of a value it shows: the picture over
// GIMP's checkerboard, white where the file has no data) inside a frame,
// and returns the frame.
GtkWidget *preview_new(PreviewState *state);

// Arms the redraw unless one is pending or the dialog has ended.
void preview_schedule(PreviewState *state);

// Stops the preview before the dialog goes: no redraw acts any more, and a
// pending one is dropped.
void preview_stop(PreviewState *state);

}  // namespace rawyuv::gimp3
