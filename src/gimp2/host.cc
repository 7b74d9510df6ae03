/*
 * Wraps short libgimp sequences for the load and save code, turning their results into plain
 * numbers.
 */
#include "gimp2/host.h"

#include <cstdio>

#include <libgimp/gimp.h>

#include "core/calls/host_values.h"

namespace rawyuv::gimp2 {

gint32 query_num_processors(void) {
  gchar *text = gimp_gimprc_query("num-processors");
  const gint32 count = processors_from_gimprc(text);
  // The queried string belongs to this function and is freed once the number is read.
  g_free(text);
  return count;
}

gint64 examined_size(const InputFile &input, const gchar *filename) {
  fputs(unexamined_line(input, filename).c_str(), stdout);
  return input.size();
}

void set_tile_cache(guint64 width, guint64 height) {
  // The extra tile in each direction covers a partial one at the edge: 1920 × 1080 with 64-pixel
  // tiles gives 31 * 17 = 527.
  const guint64 tiles = (width / gimp_tile_width() + 1) * (height / gimp_tile_height() + 1);
  gimp_tile_cache_ntiles(static_cast<gulong>(CLAMP(tiles, guint64{32}, guint64{5000})));
}

void turn_tile_cache_off(void) { gimp_tile_cache_ntiles(0); }

gint32 new_rgb_image(gint32 width, gint32 height, gint32 *layer) {
  const gint32 image = gimp_image_new(width, height, GIMP_RGB);
  if (image == -1)
    return -1;
  *layer = gimp_layer_new(image, "Background", width, height, GIMP_RGB_IMAGE, 100.0,
                          GIMP_NORMAL_MODE);
  if (*layer == -1) {
    // Without its layer the image would stay behind in GIMP, as the caller gets no id to delete.
    gimp_image_delete(image);
    return -1;
  }
  gimp_image_insert_layer(image, *layer, -1, 0);
  return image;
}

}  // namespace rawyuv::gimp2
