#include "gimp2/load_image.h"

#include <cstring>

#include "core/load/load_policy.h"
#include "gimp2/host.h"

namespace rawyuv::gimp2 {

static_assert(MAX_PICTURE_SIDE == GIMP_MAX_IMAGE_SIZE, "keep the core's limit GIMP's");

namespace {

constexpr gint32 LAYER_BPP = 3;

// The state of one load once its image exists.
struct LoadTarget {
  GimpDrawable *drawable;  // the new layer
  gint32 image_id;
};

// Hands each band to the layer as whole tiles. A tile is taken zeroed
// (gimp_tile_ref_zero: GIMP is not asked for its contents, which the band
// replaces), filled and released dirty; with the tile cache off libgimp
// sends it to GIMP right there, so the plug-in holds one tile at a time.
// The edge tiles on the right and at the bottom are whole tiles too, of
// only the size they cover.
class LayerTiles : public PixelSink {
 public:
  explicit LayerTiles(GimpDrawable *drawable)
      : drawable_(drawable),
        tile_width_(static_cast<gint32>(gimp_tile_width())),
        tile_height_(static_cast<gint32>(gimp_tile_height())),
        row_bytes_(static_cast<size_t>(drawable->width) * drawable->bpp) {}

  int32_t band_rows() const override { return tile_height_; }

  void put_band(const uint8_t *pixels, int32_t top, int32_t rows) override {
    const gint row = top / tile_height_;
    for (guint col = 0; col < drawable_->ntile_cols; ++col) {
      GimpTile *tile = gimp_drawable_get_tile(drawable_, FALSE, row, static_cast<gint>(col));
      gimp_tile_ref_zero(tile);
      const size_t tile_row = static_cast<size_t>(tile->ewidth) * tile->bpp;
      const uint8_t *src = pixels + static_cast<size_t>(col) * tile_width_ * tile->bpp;
      const guint filled = MIN(tile->eheight, static_cast<guint>(rows));
      for (guint r = 0; r < filled; ++r)
        memcpy(tile->data + r * tile_row, src + r * row_bytes_, tile_row);
      gimp_tile_unref(tile, TRUE);
    }
  }

  void progress(double fraction) override { gimp_progress_update(fraction); }

 private:
  GimpDrawable *drawable_;
  gint32 tile_width_, tile_height_;
  size_t row_bytes_;  // of a band row: the layer's width × bpp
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
  gint32 layer = -1;
  target.image_id = new_rgb_image(width, height, &layer);
  if (target.image_id == -1) {
    raise(error, image_creation_failure(settings.geometry, display_name));
    return -1;
  }
  gimp_image_set_filename(target.image_id, filename);

  target.drawable = gimp_drawable_get(layer);

  // Each tile goes to GIMP once, as soon as it is filled.
  turn_tile_cache_off();
  LayerTiles sink(target.drawable);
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

}  // namespace rawyuv::gimp2
