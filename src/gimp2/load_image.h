// Creates a new image from a raw 4:2:2 file with the geometry of the call's
// settings and fills its one layer.
#pragma once

#include <libgimp/gimp.h>

#include "load/decode_result.h"
#include "plugin/settings.h"

// The state of one load.
struct LoadTarget {
  FILE *in_file;           // the sequential decoder's input; null otherwise
  GimpDrawable *drawable;  // the new layer
  GimpPixelRgn pixel_rgn;  // over the whole layer, dirty, not shadow
  gint32 image_id;
};

// Returns the new image's id, or -1 with an error in the G_FILE_ERROR
// domain; nothing is left behind in GIMP on failure.
gint32 load_image(RawYuvContext *ctx, const gchar *filename, GError **error);

// Fills the target's layer from the named file with num_processors − 1
// worker threads; in_file stays null. NO_MEMORY, with nothing written, when
// the decoded picture does not fit into memory at once (the caller then
// loads sequentially); OPEN_FAILED or READ_FAILED when the workers could
// not get every row from the file.
DecodeResult load_parallel(RawYuvContext *ctx, const gchar *filename, LoadTarget *target);

// Fills the target's layer row by row from in_file: DONE, NO_MEMORY when
// the row buffers cannot be allocated (nothing is read or written), or
// READ_FAILED at the first row the file does not give.
DecodeResult load_sequential(RawYuvContext *ctx, LoadTarget *target, gint32 bpp);
