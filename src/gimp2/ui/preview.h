// The load dialog's live preview: a change arms one 70 ms timeout, and the
// timeout redraws the whole preview area from the open file with the values
// the settings record holds when it fires.
#pragma once

#include <gtk/gtk.h>

// Object data key under which the preview area carries the RawYuvContext.
constexpr const char PREVIEW_CONTEXT_KEY[] = "rpPtr";

// Delay between a change and its redraw; changes within it fold into one.
constexpr guint PREVIEW_DELAY_MS = 70;

// Arms the redraw unless one is pending or the dialog has ended. Connected
// as a signal handler with the preview area as first argument; further
// arguments are ignored.
void preview_schedule(GtkWidget *preview);

// The timeout's callback, with the preview area as data. Always FALSE: each
// armed timeout fires once.
gboolean preview_render(gpointer preview);
