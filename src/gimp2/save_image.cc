#include "save/save_image.h"

#include <cerrno>

#include <glib/gstdio.h>

#include "plugin/host.h"
#include "save/encode_picture.h"

namespace {

// Reads the drawable one row of one sub-image at a time.
class DrawableSource : public PixelSource {
 public:
  explicit DrawableSource(GimpPixelRgn *region) : region_(region) {}

  void get_row(uint8_t *pixels, int32_t x, int32_t y, int32_t width) override {
    gimp_pixel_rgn_get_row(region_, pixels, x, y, width);
  }

  void progress(double fraction) override { gimp_progress_update(fraction); }

 private:
  GimpPixelRgn *region_;
};

void set_write_error(GError **error, const gchar *filename, int error_number) {
  g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(error_number),
              "Could not write '%s': %s", gimp_filename_to_utf8(filename),
              g_strerror(error_number));
}

}  // namespace

GimpPDBStatusType save_image(RawYuvContext *ctx, const gchar *filename, gint32 /*image_id*/,
                             gint32 drawable_id, GError **error) {
  const gint bpp = gimp_drawable_bpp(drawable_id);
  if (gimp_drawable_is_indexed(drawable_id)) {
    g_printerr("indexed mode images are not supported.\n");
    return GIMP_PDB_EXECUTION_ERROR;
  }
  if (bpp != 3 && bpp != 4) {
    g_printerr("gray images and modes with bpp not 3 or 4 are not supported.\n");
    return GIMP_PDB_EXECUTION_ERROR;
  }

  if (ctx->interactive)
    gimp_progress_init_printf("Writing '%s'", gimp_filename_to_utf8(filename));

  GimpDrawable *drawable = gimp_drawable_get(drawable_id);
  const guint width = drawable->width;
  const guint height = drawable->height;
  const SaveGeometry geometry =
      save_geometry(width, height, ctx->vals->subimages_x, ctx->vals->subimages_y);
  set_tile_cache(width, guint64(geometry.height));

  FILE *out = g_fopen(filename, "wb");
  if (out == nullptr) {
    const int saved_errno = errno;
    g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(saved_errno),
                "Could not open '%s' for writing: %s", gimp_filename_to_utf8(filename),
                g_strerror(saved_errno));
    gimp_drawable_detach(drawable);
    return GIMP_PDB_EXECUTION_ERROR;
  }

  GimpPixelRgn region;
  gimp_pixel_rgn_init(&region, drawable, 0, 0, width, height, FALSE, FALSE);
  DrawableSource source(&region);

  GimpPDBStatusType result = GIMP_PDB_SUCCESS;
  int write_errno = 0;
  switch (encode_picture(ctx, source, geometry, bpp, out, &write_errno)) {
    case EncodeResult::OK:
      break;
    case EncodeResult::WRITE_FAILED:
      set_write_error(error, filename, write_errno);
      result = GIMP_PDB_EXECUTION_ERROR;
      break;
    case EncodeResult::NO_MEMORY:
      g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOMEM,
                  "Could not write '%s': not enough memory for a row of %d pixels",
                  gimp_filename_to_utf8(filename), geometry.width);
      result = GIMP_PDB_EXECUTION_ERROR;
      break;
  }
  // Buffered bytes reach the disk only here: a full disk may show first now.
  errno = 0;
  if (fclose(out) != 0 && result == GIMP_PDB_SUCCESS) {
    set_write_error(error, filename, errno != 0 ? errno : EIO);
    result = GIMP_PDB_EXECUTION_ERROR;
  }
  gimp_drawable_detach(drawable);
  return result;
}
