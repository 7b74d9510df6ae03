#include "gimp3/export_image.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <optional>
#include <vector>

#include <gegl.h>

#include "core/pixels/pixel_rows.h"
#include "core/save/save_picture.h"
#include "gimp3/host.h"

namespace rawyuv::gimp3 {

namespace {

// The precision the export reads the drawable in: float R'G'B' from an image in
// floating point (half, float or double), which GIMP hands over unclipped
// and the writer rounds once, so that a float load comes back as it was;
// 8-bit R'G'B' from any other, as it always wrote them: integer images
// hold nothing outside the RGB cube.
Precision source_precision(GimpDrawable *drawable) {
  switch (gimp_image_get_precision(gimp_item_get_image(GIMP_ITEM(drawable)))) {
    case GIMP_PRECISION_HALF_LINEAR:
    case GIMP_PRECISION_HALF_NON_LINEAR:
    case GIMP_PRECISION_HALF_PERCEPTUAL:
    case GIMP_PRECISION_FLOAT_LINEAR:
    case GIMP_PRECISION_FLOAT_NON_LINEAR:
    case GIMP_PRECISION_FLOAT_PERCEPTUAL:
    case GIMP_PRECISION_DOUBLE_LINEAR:
    case GIMP_PRECISION_DOUBLE_NON_LINEAR:
    case GIMP_PRECISION_DOUBLE_PERCEPTUAL:
      return Precision::FLOAT;
    default:
      return Precision::U8;
  }
}

// Rows read from GIMP at once: whole 128-row tiles.
constexpr int32_t SOURCE_BAND_ROWS = 128;

// Gives the encoder rows of the drawable from a band read from its buffer:
// the rows of one band of one sub-image column, fetched when the encoder
// first asks for one of them.
class BufferSource : public PixelSource {
 public:
  BufferSource(GeglBuffer *buffer, Precision precision, int32_t height)
      : buffer_(buffer), format_(rgb_format(precision)), bpp_(rgb_bpp(precision)),
        height_(height) {}

  void get_row(uint8_t *pixels, int32_t x, int32_t y, int32_t width) override {
    if (x != band_.x || width != band_.width || y < band_.y || y >= band_.y + band_.height)
      fetch(x, y, width);
    memcpy(pixels, &band_pixels_[size_t(y - band_.y) * size_t(width) * size_t(bpp_)],
           size_t(width) * size_t(bpp_));
  }

  void progress(double fraction) override { gimp_progress_update(fraction); }

 private:
  void fetch(int32_t x, int32_t y, int32_t width) {
    const int32_t top = y - y % SOURCE_BAND_ROWS;
    band_ = GeglRectangle{x, top, width, MIN(SOURCE_BAND_ROWS, height_ - top)};
    band_pixels_.resize(size_t(width) * size_t(band_.height) * size_t(bpp_));
    gegl_buffer_get(buffer_, &band_, 1.0, format_, band_pixels_.data(), width * bpp_,
                    GEGL_ABYSS_NONE);
  }

  GeglBuffer *buffer_;
  const Babl *format_;
  int32_t bpp_;
  int32_t height_;
  GeglRectangle band_ = {0, 0, 0, 0};
  std::vector<uint8_t> band_pixels_;
};

}  // namespace

GimpPDBStatusType export_image(GimpDrawable *drawable, const gchar *path,
                               const gchar *display_name, const ExportSettings &settings,
                               bool interactive, GError **error) {
  if (interactive)
    gimp_progress_init_printf("Writing '%s'", display_name);

  const gint width = gimp_drawable_get_width(drawable);
  const gint height = gimp_drawable_get_height(drawable);
  const Geometry geometry = save_geometry(guint(width), guint(height), settings.across,
                                          settings.down);

  // A band of the whole width stays in the plug-in, so that tiles a
  // sub-image edge cuts are fetched from GIMP once.
  const Precision precision = source_precision(drawable);
  const int32_t bpp = rgb_bpp(precision);
  size_tile_cache(guint64(width) * guint64(bpp) * SOURCE_BAND_ROWS * 2);
  GeglBuffer *buffer = gimp_drawable_get_buffer(drawable);
  BufferSource source(buffer, precision, height);
  // The file is replaced only once the whole picture is on the disk.
  std::string leftovers;
  const std::optional<Reason> failure = save_picture(path, display_name, source, geometry,
                                                     settings.order, bpp, interactive,
                                                     &leftovers);
  fputs(leftovers.c_str(), stdout);
  fflush(stdout);
  g_object_unref(buffer);
  GimpPDBStatusType result = GIMP_PDB_SUCCESS;
  if (failure) {
    *error = error_of(*failure);
    result = GIMP_PDB_EXECUTION_ERROR;
  }
  return result;
}

}  // namespace rawyuv::gimp3
