#include "gimp2/load_image.h"

#include "core/load/load_policy.h"

static_assert(MAX_PICTURE_SIDE == GIMP_MAX_IMAGE_SIZE, "keep the core's limit GIMP's");

namespace {

constexpr gint32 LAYER_BPP = 3;

// The state of one load once its image exists.
struct LoadTarget {
  GimpDrawable *drawable;  // the new layer
  GimpPixelRgn pixel_rgn;  // over the whole layer, dirty, not shadow
  gint32 image_id;
};

// Hands decoded rows straight to the layer's tiles.
class LayerSink : public PixelSink {
 public:
  explicit LayerSink(GimpPixelRgn *region) : region_(region) {}

  void put_rect(const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                int32_t rows) override {
    auto *data = const_cast<guchar *>(pixels);
    if (rows == 1)
      gimp_pixel_rgn_set_row(region_, data, x, y, width);
    else
      gimp_pixel_rgn_set_rect(region_, data, x, y, width, rows);
  }

  void progress(double fraction) override { gimp_progress_update(fraction); }

 private:
  GimpPixelRgn *region_;
};

void raise(GError **error, const Reason &reason) {
  g_set_error_literal(error, G_FILE_ERROR, reason.code, reason.message.c_str());
}

// A load that fails after the image exists leaves no half-made image behind.
void abandon_image(LoadTarget &target) {
  gimp_drawable_detach(target.drawable);
  gimp_image_delete(target.image_id);
}

}  // namespace

gint32 load_image(const RawYuvContext &ctx, const InputFile &input, const gchar *filename,
                  GError **error) {
  const gchar *display_name = gimp_filename_to_utf8(filename);
  const LoadSettings settings = load_settings_of(*ctx.vals);
  const LoadCheck check = check_load(settings.geometry, input.size(), display_name);
  if (check.verdict == LoadVerdict::REFUSED)
    raise(error, check.reason);
  if (check.verdict != LoadVerdict::LOAD)
    return -1;

  const gint32 width = static_cast<gint32>(picture_width(settings.geometry));
  const gint32 height = static_cast<gint32>(picture_height(settings.geometry));

  if (ctx.interactive)
    gimp_progress_init_printf("Opening '%s'", display_name);

  LoadTarget target = {};
  target.image_id = gimp_image_new(width, height, GIMP_RGB);
  if (target.image_id == -1) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOMEM,
                "Could not create an image of %d x %d pixels for '%s'", width, height,
                display_name);
    return -1;
  }
  gimp_image_set_filename(target.image_id, filename);

  const gint32 layer = gimp_layer_new(target.image_id, "Background", width, height,
                                      GIMP_RGB_IMAGE, 100.0, GIMP_NORMAL_MODE);
  gimp_image_add_layer(target.image_id, layer, 0);

  target.drawable = gimp_drawable_get(layer);
  gimp_pixel_rgn_init(&target.pixel_rgn, target.drawable, 0, 0, width, height, TRUE, FALSE);

  LayerSink sink(&target.pixel_rgn);
  const LoadOutcome outcome = load_pixels(input, settings, LAYER_BPP, sink, ctx.interactive);
  for (const std::string &line : load_console_lines(outcome, display_name))
    g_printerr("%s", line.c_str());
  if (outcome.result.status != DecodeStatus::DONE) {
    raise(error, load_failure(outcome, settings.geometry, display_name));
    abandon_image(target);
    return -1;
  }

  gimp_drawable_flush(target.drawable);
  gimp_drawable_detach(target.drawable);
  return target.image_id;
}
