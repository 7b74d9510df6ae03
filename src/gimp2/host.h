// Small questions the dispatcher and the loader ask of GIMP and the system.
#pragma once

#include <glib.h>

// The gimprc value "num-processors", brought into 1..32; 1 when unset.
gint32 query_num_processors(void);

// Size of a regular file in bytes, or -1 (after a console line) when it
// cannot be examined or is a directory.
gint64 get_file_size(const gchar *filename);

// Sizes GIMP's tile cache for one band of width × height pixels, between 32
// and 5000 tiles. 64-bit, so that a huge band asked for by a stored record
// cannot wrap around to a small count.
void set_tile_cache(guint64 width, guint64 height);
