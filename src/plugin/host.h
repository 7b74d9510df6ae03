// Small questions the dispatcher and the loader ask of GIMP and the system.
#pragma once

#include <glib.h>

// The gimprc value "num-processors", brought into 1..32; 1 when unset.
gint32 query_num_processors(void);

// Size of a regular file in bytes, or -1 (after a console line) when it
// cannot be examined or is a directory.
gint64 get_file_size(const gchar *filename);

// Sizes GIMP's tile cache for one band of width × height pixels, between 32
// and 5000 tiles.
void set_tile_cache(guint32 width, guint32 height);
