// Small questions the GIMP 3 shell asks of GIMP and the system, and the
// turn of the core's reasons into GErrors.
#pragma once

#include <cstdint>
#include <memory>

#include <libgimp/gimp.h>

#include "core/format/geometry_guess.h"
#include "core/load/input_file.h"
#include "core/pixels/pixel_rows.h"
#include "core/report/reason.h"

namespace rawyuv::gimp3 {

// A string GLib allocated, freed with g_free.
struct GFreeDeleter {
  void operator()(gchar *text) const { g_free(text); }
};
using OwnedText = std::unique_ptr<gchar, GFreeDeleter>;

// The local path of a file GIMP hands over (GIMP copies a remote file to a
// local one first, as the procedures do not handle remote ones); null
// only for a file without one.
OwnedText local_path(GFile *file);

// The gimprc value "num-processors", brought into 1..32; 1 when unset.
// The load's default for its "num-processors" argument, taken when GIMP
// registers the procedure.
gint default_processors();

// The input's size in bytes as the size guess takes it, or -1, after the
// console line "file:%s:\n  file does not exist or is not readable.", when
// the name could not be examined or is a folder.
gint64 examined_size(const InputFile &input, const gchar *path);

// Prints the console line of a size guess that found nothing.
void print_guess_miss(const GeometryGuess &guess, gint64 byte_count);

// A reason as a GError in the G_FILE_ERROR domain.
GError *error_of(const Reason &reason);

// The dialogs need a display. gimp_ui_init ends the process when none can
// be opened (a batch GIMP without DISPLAY, say), so the shell asks first
// and fails the call with a message instead: null when a display is
// there, else the error to return.
GError *dialog_display_missing(const gchar *display_name);

// Sizes the plug-in's GEGL tile cache to hold `bytes` (at least a few
// MiB): tiles handed over beyond it go on to GIMP instead of piling up in
// the plug-in.
void size_tile_cache(guint64 bytes);

// GEGL's format of R'G'B' pixels without alpha in a precision: "R'G'B' u8"
// or "R'G'B' float", rgb_bpp(precision) bytes a pixel.
const Babl *rgb_format(Precision precision);

}  // namespace rawyuv::gimp3
