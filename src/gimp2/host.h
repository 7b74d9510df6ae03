// Small questions the shell asks of GIMP and the system.
#pragma once

#include <glib.h>

#include "core/load/input_file.h"

namespace rawyuv::gimp2 {

// The gimprc value "num-processors", brought into 1..32; 1 when unset.
gint32 query_num_processors(void);

// The input's size in bytes as the size guess takes it, or -1, after the
// console line "file:%s:\n  file does not exist or is not readable.", when
// the name could not be examined or is a folder.
gint64 examined_size(const InputFile &input, const gchar *filename);

// Sizes GIMP's tile cache for one band of width × height pixels, between 32
// and 5000 tiles. 64-bit, so that a huge band asked for by a stored record
// cannot wrap around to a small count.
void set_tile_cache(guint64 width, guint64 height);

// No tile cache: a tile released dirty goes to GIMP at once. For a writer
// that fills whole tiles and never reads one back.
void turn_tile_cache_off(void);

// A new RGB image of width × height with its one layer "Background" added,
// or -1 when GIMP made no image or no layer; nothing is left behind then.
gint32 new_rgb_image(gint32 width, gint32 height, gint32 *layer);

}  // namespace rawyuv::gimp2
