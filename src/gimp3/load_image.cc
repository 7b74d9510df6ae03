#include "gimp3/load_image.h"

#include <gegl.h>

#include "gimp3/host.h"

static_assert(MAX_PICTURE_SIDE == GIMP_MAX_IMAGE_SIZE, "keep the core's limit GIMP's");

namespace {

constexpr gint32 LAYER_BPP = 3;

// Hands each full-width band to the layer's buffer in the layer's own
// format, so that GEGL copies it without a conversion. Bands are a tile
// row high and start on a tile row, so every tile they touch is written
// whole and GEGL never fetches one from GIMP to keep pixels of another band.
class LayerBands : public PixelSink {
 public:
  LayerBands(GeglBuffer *buffer, gint32 width, gint32 band_rows)
      : buffer_(buffer), format_(babl_format("R'G'B' u8")), width_(width), band_rows_(band_rows) {}

  int32_t band_rows() const override { return band_rows_; }

  void put_band(const uint8_t *pixels, int32_t top, int32_t rows) override {
    const GeglRectangle rect = {0, top, width_, rows};
    gegl_buffer_set(buffer_, &rect, 0, format_, pixels, GEGL_AUTO_ROWSTRIDE);
  }

  void progress(double fraction) override { gimp_progress_update(fraction); }

 private:
  GeglBuffer *buffer_;
  const Babl *format_;
  gint32 width_;
  gint32 band_rows_;
};

}  // namespace

GimpImage *load_image(const InputFile &input, const LoadSettings &settings,
                      const gchar *display_name, bool interactive, GError **error) {
  const LoadCheck check = check_load(settings.geometry, input.size(), display_name);
  if (check.verdict == LoadVerdict::REFUSED)
    *error = error_of(check.reason);
  if (check.verdict != LoadVerdict::LOAD)
    return nullptr;

  const gint32 width = gint32(picture_width(settings.geometry));
  const gint32 height = gint32(picture_height(settings.geometry));

  if (interactive)
    gimp_progress_init_printf("Opening '%s'", display_name);

  GimpImage *image = gimp_image_new(width, height, GIMP_RGB);
  GimpLayer *layer =
      image == nullptr ? nullptr
                       : gimp_layer_new(image, "Background", width, height, GIMP_RGB_IMAGE,
                                        100.0, gimp_image_get_default_new_layer_mode(image));
  if (layer == nullptr) {
    if (image != nullptr)
      gimp_image_delete(image);
    *error = error_of(image_creation_failure(settings.geometry, display_name));
    return nullptr;
  }
  gimp_image_insert_layer(image, layer, nullptr, 0);

  // Two rows of tiles in the plug-in's GEGL cache at most: GEGL sends older
  // tiles on to GIMP as new ones come, instead of holding the picture.
  const gint32 tile_height = gint32(gimp_tile_height());
  size_tile_cache(guint64(width) * LAYER_BPP * guint64(tile_height) * 2);
  GeglBuffer *buffer = gimp_drawable_get_buffer(GIMP_DRAWABLE(layer));
  LayerBands bands(buffer, width, tile_height);
  const LoadOutcome outcome = load_pixels(input, settings, LAYER_BPP, bands, interactive);
  g_object_unref(buffer);  // the last tiles go to GIMP here

  for (const std::string &line : load_console_lines(outcome, display_name))
    g_printerr("%s", line.c_str());
  if (outcome.result.status != DecodeStatus::DONE) {
    *error = error_of(load_failure(outcome, settings.geometry, display_name));
    gimp_image_delete(image);
    return nullptr;
  }
  return image;
}
