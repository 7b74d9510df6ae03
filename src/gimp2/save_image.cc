#include "gimp2/save_image.h"

#include <cerrno>

#include <glib/gstdio.h>

#include "core/save/encode_picture.h"
#include "gimp2/host.h"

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

void raise(GError **error, const Reason &reason) {
  g_set_error_literal(error, G_FILE_ERROR, reason.code, reason.message.c_str());
}

}  // namespace

GimpPDBStatusType save_image(const RawYuvContext &ctx, const gchar *filename,
                             gint32 /*image_id*/, gint32 drawable_id, GError **error) {
  const gint bpp = gimp_drawable_bpp(drawable_id);
  if (gimp_drawable_is_indexed(drawable_id)) {
    g_printerr("indexed mode images are not supported.\n");
    return GIMP_PDB_EXECUTION_ERROR;
  }
  if (bpp != 3 && bpp != 4) {
    g_printerr("gray images and modes with bpp not 3 or 4 are not supported.\n");
    return GIMP_PDB_EXECUTION_ERROR;
  }

  const gchar *display_name = gimp_filename_to_utf8(filename);
  if (ctx.interactive)
    gimp_progress_init_printf("Writing '%s'", display_name);

  GimpDrawable *drawable = gimp_drawable_get(drawable_id);
  const guint width = drawable->width;
  const guint height = drawable->height;
  const Geometry geometry =
      save_geometry(width, height, ctx.vals->subimages_x, ctx.vals->subimages_y);
  set_tile_cache(width, guint64(geometry.height));

  FILE *out = g_fopen(filename, "wb");
  if (out == nullptr) {
    const int saved_errno = errno;
    g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(saved_errno),
                "Could not open '%s' for writing: %s", display_name, g_strerror(saved_errno));
    gimp_drawable_detach(drawable);
    return GIMP_PDB_EXECUTION_ERROR;
  }

  GimpPixelRgn region;
  gimp_pixel_rgn_init(&region, drawable, 0, 0, width, height, FALSE, FALSE);
  DrawableSource source(&region);

  GimpPDBStatusType result = GIMP_PDB_SUCCESS;
  int write_errno = 0;
  const EncodeResult encoded = encode_picture(source, geometry, byte_order_of(*ctx.vals), bpp,
                                              out, ctx.interactive, &write_errno);
  if (encoded != EncodeResult::OK) {
    raise(error, encode_failure(encoded, write_errno, geometry.width, display_name));
    result = GIMP_PDB_EXECUTION_ERROR;
  }
  // Buffered bytes reach the disk only here: a full disk may show first now.
  errno = 0;
  if (fclose(out) != 0 && result == GIMP_PDB_SUCCESS) {
    raise(error, encode_failure(EncodeResult::WRITE_FAILED, errno, geometry.width, display_name));
    result = GIMP_PDB_EXECUTION_ERROR;
  }
  gimp_drawable_detach(drawable);
  return result;
}
