#include "gimp3/host.h"

#include <cstdio>

#include <gegl.h>
#include <gtk/gtk.h>

#include "core/calls/host_values.h"
#include "core/dialogs/no_display.h"
#include "core/format/geometry.h"
#include "gimp3/procedures.h"

namespace rawyuv::gimp3 {

gint default_processors() {
  // GIMP asks for the procedures before it hands the plug-in its
  // configuration, so gimp_get_num_processors () is 1 then; the gimprc
  // query already answers.
  gchar *text = gimp_gimprc_query("num-processors");
  const gint count = processors_from_gimprc(text);
  g_free(text);
  return count;
}

OwnedText local_path(GFile *file) { return OwnedText(g_file_get_path(file)); }

gint64 examined_size(const InputFile &input, const gchar *path) {
  fputs(unexamined_line(input, path).c_str(), stdout);
  return input.size();
}

void print_guess_miss(const GeometryGuess &guess, gint64 byte_count) {
  fputs(guess_miss_line(guess, byte_count).c_str(), stdout);
  fflush(stdout);
}

GError *error_of(const Reason &reason) {
  return g_error_new_literal(G_FILE_ERROR, reason.code, reason.message.c_str());
}

GError *dialog_display_missing(const gchar *display_name) {
  // The display and program name gimp_ui_init takes; once GTK is
  // initialised here, gimp_ui_init's own initialisation finds it done.
  g_set_prgname(PLUG_IN_BINARY);
  const gchar *display = gimp_display_name();
  if (display != nullptr && *display != '\0')
    g_setenv("DISPLAY", display, TRUE);
  if (gtk_init_check(nullptr, nullptr))
    return nullptr;
  return error_of(no_display_reason(display_name));
}

void size_tile_cache(guint64 bytes) {
  constexpr guint64 AT_LEAST = guint64{4} << 20;
  g_object_set(gegl_config(), "tile-cache-size", bytes > AT_LEAST ? bytes : AT_LEAST, nullptr);
}

const Babl *rgb_format(Precision precision) {
  return babl_format(precision == Precision::FLOAT ? "R'G'B' float" : "R'G'B' u8");
}

}  // namespace rawyuv::gimp3
