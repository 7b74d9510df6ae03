/*
 * Refuses drawables the writer cannot take, then lets save_picture pull the pixels row by row
 * through a DrawableSource. The geometry comes from the drawable's size and the sub-image counts
 * of the call's settings. A failure reaches the caller both as a status and as a GError.
 */
#include "gimp2/save_image.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/save/save_picture.h"
#include "gimp2/host.h"

namespace rawyuv::gimp2 {

namespace {

// Reads the drawable one row of one sub-image at a time.
class DrawableSource : public PixelSource {
 public:
  explicit DrawableSource(GimpPixelRgn *region) : region_(region) {}

  // x and y are drawable coordinates, because the region behind it starts at 0, 0 and covers the
  // whole drawable.
  void get_row(uint8_t *pixels, int32_t x, int32_t y, int32_t width) override {
    gimp_pixel_rgn_get_row(region_, pixels, x, y, width);
  }

  void progress(double fraction) override { gimp_progress_update(fraction); }

 private:
  GimpPixelRgn *region_;
};

void raise(GError **error, const Reason &reason) {
  // The literal form keeps a percent sign in a file name from being read as a format.
  g_set_error_literal(error, G_FILE_ERROR, reason.code, reason.message.c_str());
}

}  // namespace

GimpPDBStatusType save_image(const RawYuvContext &ctx, const gchar *filename, gint32 drawable_id,
                             GError **error) {
  const gchar *display_name = gimp_filename_to_utf8(filename);
  const gint bpp = gimp_drawable_bpp(drawable_id);
  // The console line as ever, and the reason in the error a caller gets.
  const char *refusal = nullptr;
  // Indexed is tested first: such a drawable has 1 or 2 bytes per pixel and would otherwise get
  // the message about gray images.
  if (gimp_drawable_is_indexed(drawable_id))
    refusal = "indexed mode images are not supported";
  else if (bpp != 3 && bpp != 4)
    refusal = "gray images and modes with bpp not 3 or 4 are not supported";
  if (refusal != nullptr) {
    g_printerr("%s.\n", refusal);
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "Could not save '%s': %s", display_name,
                refusal);
    return GIMP_PDB_EXECUTION_ERROR;
  }

  if (ctx.interactive)
    gimp_progress_init_printf("Writing '%s'", display_name);

  GimpDrawable *drawable = gimp_drawable_get(drawable_id);
  const guint width = drawable->width;
  const guint height = drawable->height;
  const Geometry geometry =
      save_geometry(width, height, ctx.vals->subimages_x, ctx.vals->subimages_y);
  // The band spans the full width, so sub-images side by side can share cached tiles while their
  // rows are read.
  set_tile_cache(width, guint64(geometry.height));

  GimpPixelRgn region;
  // Both flags are FALSE: the region is only read, with no dirty and no shadow tiles.
  gimp_pixel_rgn_init(&region, drawable, 0, 0, width, height, FALSE, FALSE);
  DrawableSource source(&region);

  // The file is replaced only once the whole picture is on the disk.
  GimpPDBStatusType result = GIMP_PDB_SUCCESS;
  std::string leftovers;
  const std::optional<Reason> failure =
      save_picture(filename, display_name, source, geometry, byte_order_of(*ctx.vals), bpp,
                   ctx.interactive, &leftovers);
  fputs(leftovers.c_str(), stdout);
  if (failure) {
    raise(error, *failure);
    result = GIMP_PDB_EXECUTION_ERROR;
  }
  // Reached after success and failure alike; region and source still point to the drawable and
  // must not be used afterwards.
  gimp_drawable_detach(drawable);
  return result;
}

}  // namespace rawyuv::gimp2
