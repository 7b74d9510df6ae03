/*
 * Checks the request, creates an image, decodes into its layer and returns it. Nothing is created
 * in GIMP until check_load has answered LOAD, and a decode that does not end in DONE deletes the
 * image again.
 */
#include "gimp3/load_image.h"

#include "gimp3/host.h"
#include "gimp3/layer_bands.h"

namespace rawyuv::gimp3 {

static_assert(MAX_PICTURE_SIDE == GIMP_MAX_IMAGE_SIZE, "keep the core's limit GIMP's");

namespace {

// The decoded picture into the layer; the last tiles have gone to GIMP
// when it returns.
LoadOutcome fill_layer(GimpLayer *layer, const InputFile &input, const LoadSettings &settings,
                       Precision precision, bool interactive) {
  LayerBands bands(layer, precision);
  return load_pixels(input, settings, bands.bpp(), bands, interactive);
}

}  // namespace

GimpImage *load_image(const InputFile &input, const LoadSettings &settings, Precision precision,
                      const gchar *display_name, bool interactive, GError **error) {
  const LoadCheck check = check_load(settings.geometry, input.size(), display_name);
  // REFUSED alone sets *error; another verdict that is not LOAD returns null with *error
  // untouched, so a caller must test the image, not the error.
  if (check.verdict == LoadVerdict::REFUSED)
    *error = error_of(check.reason);
  if (check.verdict != LoadVerdict::LOAD)
    return nullptr;

  const gint32 width = gint32(picture_width(settings.geometry));
  const gint32 height = gint32(picture_height(settings.geometry));

  if (interactive)
    gimp_progress_init_printf("Opening '%s'", display_name);

  GimpLayer *layer = nullptr;
  GimpImage *image = new_rgb_image(width, height, &layer, precision);
  if (image == nullptr) {
    *error = error_of(image_creation_failure(settings.geometry, display_name));
    return nullptr;
  }

  // The sink lives only inside fill_layer, so its buffer reference is gone before the image is
  // deleted or returned.
  const LoadOutcome outcome = fill_layer(layer, input, settings, precision, interactive);
  // Printed before the status is tested, so a failed decode reports its lines too.
  for (const std::string &line : load_console_lines(outcome, display_name))
    g_printerr("%s", line.c_str());
  if (outcome.result.status != DecodeStatus::DONE) {
    *error = error_of(load_failure(outcome, settings.geometry, display_name));
    gimp_image_delete(image);
    return nullptr;
  }
  return image;
}

}  // namespace rawyuv::gimp3
