#include "gimp2/host.h"

#include <cstdio>
#include <cstdlib>

#include <libgimp/gimp.h>

#include "core/format/geometry.h"

gint32 query_num_processors(void) {
  gchar *text = gimp_gimprc_query("num-processors");
  if (text == nullptr)
    return 1;
  const gint32 count = clamp_processors(atol(text));
  g_free(text);
  return count;
}

gint64 examined_size(const InputFile &input, const gchar *filename) {
  if (input.size() < 0)
    printf("file:%s:\n  file does not exist or is not readable.\n",
           filename != nullptr ? filename : "(null)");
  return input.size();
}

void set_tile_cache(guint64 width, guint64 height) {
  const guint64 tiles = (width / gimp_tile_width() + 1) * (height / gimp_tile_height() + 1);
  gimp_tile_cache_ntiles(static_cast<gulong>(CLAMP(tiles, guint64{32}, guint64{5000})));
}

void turn_tile_cache_off(void) { gimp_tile_cache_ntiles(0); }
