// The interactive face of the save procedure: byte order and the matrix of
// sub-images the picture is cut into.
#pragma once

#include <glib.h>

#include "gimp2/settings.h"

// Runs the dialog once. Its controls write raw_type, subimages_x and
// subimages_y of vals as they change; no other field is touched. The file,
// image and drawable are not used. TRUE only for OK. Needs an open display
// (see dialog_display.h).
gboolean save_dialog(RawYuvVals *vals, const gchar *filename, gint32 image_id,
                     gint32 drawable_id);
