// The load dialog's live preview: a change arms one 70 ms timeout, and the
// timeout redraws the whole preview area from the load's opened input with
// the values the settings record holds when it fires.
#pragma once

#include <gtk/gtk.h>

#include "core/load/input_file.h"
#include "gimp2/settings.h"

namespace rawyuv::gimp2 {

// Object data key under which the preview area carries its PreviewState.
constexpr const char PREVIEW_CONTEXT_KEY[] = "rpPtr";

// What the preview of one load dialog draws from and where it stands. The
// dialog owns it for as long as it runs.
struct PreviewState {
  const RawYuvVals *vals;   // the dialog's values, read when a redraw runs
  const InputFile &input;   // the load's opened input, read only
  bool active;              // while the dialog and its preview exist
  gint timer;               // id of the pending redraw timeout, -1 when none
};

// Arms the redraw unless one is pending or the dialog has ended. Connected
// as a signal handler with the preview area as first argument; further
// arguments are ignored.
void preview_schedule(GtkWidget *preview);

// The timeout's callback, with the preview area as data: draws the area
// around the picture as GIMP's checkerboard, the picture over it (white
// where the file has no data). Always FALSE: each armed timeout fires once.
gboolean preview_render(gpointer preview);

}  // namespace rawyuv::gimp2
