/*
 * Creates the image and its layer, then passes decoded bands into the layer's buffer. The
 * precision given to new_rgb_image must also be given to LayerBands, since it sets both the
 * image's type and the format of the bytes handed over.
 */
#include "gimp3/layer_bands.h"

#include <gegl.h>

#include "gimp3/host.h"

namespace rawyuv::gimp3 {

GimpImage *new_rgb_image(gint32 width, gint32 height, GimpLayer **layer, Precision precision) {
  GimpImage *image = gimp_image_new_with_precision(
      width, height, GIMP_RGB,
      precision == Precision::FLOAT ? GIMP_PRECISION_FLOAT_NON_LINEAR
                                    : GIMP_PRECISION_U8_NON_LINEAR);
  if (image == nullptr)
    return nullptr;
  *layer = gimp_layer_new(image, "Background", width, height, GIMP_RGB_IMAGE, 100.0,
                          gimp_image_get_default_new_layer_mode(image));
  if (*layer == nullptr || !gimp_image_insert_layer(image, *layer, nullptr, 0)) {
    gimp_image_delete(image);
    return nullptr;
  }
  return image;
}

LayerBands::LayerBands(GimpLayer *layer, Precision precision)
    : format_(rgb_format(precision)),
      bpp_(rgb_bpp(precision)),
      width_(gimp_drawable_get_width(GIMP_DRAWABLE(layer))),
      band_rows_(gint32(gimp_tile_height())) {
  // Two rows of tiles: at 1920 pixels, 12 bytes each and 128-row tiles, 5898240 bytes. With 3
  // bytes it is 1474560, which size_tile_cache raises to 4 MiB.
  size_tile_cache(guint64(width_) * guint64(bpp_) * guint64(band_rows_) * 2);
  buffer_ = gimp_drawable_get_buffer(GIMP_DRAWABLE(layer));
}

LayerBands::~LayerBands() { g_object_unref(buffer_); }

void LayerBands::put_band(const uint8_t *pixels, int32_t top, int32_t rows) {
  const GeglRectangle rect = {0, top, width_, rows};
  // The automatic stride takes the rows as tightly packed, width_ times bpp_ bytes apart.
  gegl_buffer_set(buffer_, &rect, 0, format_, pixels, GEGL_AUTO_ROWSTRIDE);
}

void LayerBands::progress(double fraction) { gimp_progress_update(fraction); }

}  // namespace rawyuv::gimp3
