// The interactive face of the save procedure: byte order and the matrix of
// sub-images the picture is cut into.
#pragma once

#include <glib.h>

#include "gimp2/settings.h"

// Runs the dialog once. Its controls write raw_type, subimages_x and
// subimages_y of vals as they change; no other field is touched. Under the
// fields it says, as they change, when the file the drawable makes would
// be read back by its size as another geometry, and how to load it as
// written. Enter is OK. TRUE only for OK. Needs an open display (see
// dialog_display.h).
gboolean save_dialog(RawYuvVals *vals, const gchar *filename, gint32 image_id,
                     gint32 drawable_id);
