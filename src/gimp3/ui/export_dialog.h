// The export procedure's dialog: the byte order and the matrix of
// sub-images the picture is cut into.
#pragma once

#include <libgimp/gimpui.h>

// Runs the dialog over the call's config, whose arguments its controls
// edit. TRUE only for Export. Needs an open display.
gboolean export_dialog(GimpProcedure *procedure, GimpProcedureConfig *config, GimpImage *image);
