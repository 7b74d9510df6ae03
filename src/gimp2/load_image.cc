#include "load/load_image.h"

#include <cerrno>

#include <glib/gstdio.h>

#include "format/layout.h"
#include "load/decode_parallel.h"
#include "load/decode_sequential.h"
#include "load/load_checks.h"
#include "plugin/host.h"

static_assert(MAX_PICTURE_SIDE == GIMP_MAX_IMAGE_SIZE, "keep the loader's limit GIMP's");

namespace {

constexpr gint32 LAYER_BPP = 3;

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

// A load that fails after the image exists leaves no half-made image behind.
void abandon_image(LoadTarget &target) {
  gimp_drawable_detach(target.drawable);
  gimp_image_delete(target.image_id);
}

// Refuses, before anything is created, a geometry that GIMP cannot hold or
// that the file does not have the bytes for.
bool check_geometry(const RawYuvContext &ctx, const gchar *filename, GError **error) {
  const RawYuvVals &vals = *ctx.vals;
  if (!picture_fits_gimp(vals)) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_INVAL,
                "Could not open '%s': a picture of %" G_GINT64_FORMAT " x %" G_GINT64_FORMAT
                " pixels is larger than GIMP can hold (at most %d pixels each way)",
                gimp_filename_to_utf8(filename), picture_width(vals), picture_height(vals),
                GIMP_MAX_IMAGE_SIZE);
    return false;
  }
  if (!file_holds_picture(vals, ctx.file_size)) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_INVAL,
                "Could not open '%s' height: %d larger than filesize / (width * 2)",
                gimp_filename_to_utf8(filename), static_cast<int>(picture_height(vals)));
    return false;
  }
  return true;
}

// The sequential path: opens the file itself and decodes it row by row.
DecodeResult stream_file(RawYuvContext *ctx, const gchar *filename, LoadTarget &target) {
  target.in_file = g_fopen(filename, "rb");
  if (target.in_file == nullptr)
    return {DecodeStatus::OPEN_FAILED, errno};
  const DecodeResult result = load_sequential(ctx, &target, LAYER_BPP);
  fclose(target.in_file);
  target.in_file = nullptr;
  return result;
}

void set_decode_error(GError **error, const gchar *filename, const DecodeResult &result,
                      int32_t width) {
  const gchar *name = gimp_filename_to_utf8(filename);
  const int number = result.error_number;
  switch (result.status) {
    case DecodeStatus::DONE:
      return;
    case DecodeStatus::NO_MEMORY:
      g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOMEM,
                  "Could not open '%s': not enough memory for a row of %d pixels", name, width);
      return;
    case DecodeStatus::OPEN_FAILED:
      g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(number),
                  "Could not open '%s' for reading: %s", name, g_strerror(number));
      return;
    case DecodeStatus::READ_FAILED:
      // The size was checked before; a file that ends early now has changed.
      if (number == 0)
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
                    "Could not read '%s': the file ended before the whole picture was read",
                    name);
      else
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(number),
                    "Could not read '%s': %s", name, g_strerror(number));
      return;
  }
}

}  // namespace

DecodeResult load_parallel(RawYuvContext *ctx, const gchar *filename, LoadTarget *target) {
  LayerSink sink(&target->pixel_rgn);
  return decode_parallel(ctx, filename, target->drawable->bpp, sink);
}

DecodeResult load_sequential(RawYuvContext *ctx, LoadTarget *target, gint32 bpp) {
  LayerSink sink(&target->pixel_rgn);
  return decode_sequential(ctx, target->in_file, bpp, sink);
}

gint32 load_image(RawYuvContext *ctx, const gchar *filename, GError **error) {
  ctx->file_size = get_file_size(filename);
  if (!check_geometry(*ctx, filename, error))
    return -1;

  const RawYuvVals &vals = *ctx->vals;
  const gint32 width = static_cast<gint32>(picture_width(vals));
  const gint32 height = static_cast<gint32>(picture_height(vals));

  if (ctx->interactive)
    gimp_progress_init_printf("Opening '%s'", gimp_filename_to_utf8(filename));

  LoadTarget target = {};
  target.image_id = gimp_image_new(width, height, GIMP_RGB);
  if (target.image_id == -1) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOMEM,
                "Could not create an image of %d x %d pixels for '%s'", width, height,
                gimp_filename_to_utf8(filename));
    return -1;
  }
  gimp_image_set_filename(target.image_id, filename);

  const gint32 layer = gimp_layer_new(target.image_id, "Background", width, height,
                                      GIMP_RGB_IMAGE, 100.0, GIMP_NORMAL_MODE);
  gimp_image_add_layer(target.image_id, layer, 0);

  target.drawable = gimp_drawable_get(layer);
  gimp_pixel_rgn_init(&target.pixel_rgn, target.drawable, 0, 0, width, height, TRUE, FALSE);

  // The workers open the file themselves. Without the memory to hold the
  // whole picture decoded, the load streams on this thread instead.
  DecodeResult result = {DecodeStatus::NO_MEMORY, 0};
  if (vals.num_processors >= 2) {
    result = load_parallel(ctx, filename, &target);
    if (result.status == DecodeStatus::NO_MEMORY)
      g_printerr("not enough memory to hold '%s' decoded at once; decoding it row by row\n",
                 gimp_filename_to_utf8(filename));
  }
  if (result.status == DecodeStatus::NO_MEMORY)
    result = stream_file(ctx, filename, target);
  if (result.status != DecodeStatus::DONE) {
    set_decode_error(error, filename, result, vals.width);
    abandon_image(target);
    return -1;
  }

  gimp_drawable_flush(target.drawable);
  gimp_drawable_detach(target.drawable);
  return target.image_id;
}
