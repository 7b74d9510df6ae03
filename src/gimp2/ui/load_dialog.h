// The interactive face of the load procedure: byte order, processors,
// sub-image size and matrix, with a live preview of the open file.
#pragma once

#include <glib.h>

#include "plugin/settings.h"

// Response id of the Reset button.
constexpr int RESPONSE_RESET = 1;

// Runs the dialog until Open, Cancel or the window is closed. Every control
// writes into ctx->vals as it changes. ctx->fp is the open input file (or
// null), which the dialog only reads; sets ctx->file_size, preview_timer and
// preview_active. TRUE only for Open. Needs an open display (see
// dialog_display.h).
gboolean load_dialog(RawYuvContext *ctx, const gchar *filename);
