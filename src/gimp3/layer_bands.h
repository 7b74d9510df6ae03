// The hand-over of a picture to GIMP 3: a new RGB image with one layer, and
// a sink that feeds the layer's GeglBuffer in full-width bands of one tile
// row. The loader and the load benchmark's ceiling plug-in both use it, so
// that the ceiling measures exactly the loader's hand-over.
#pragma once

#include <libgimp/gimp.h>

#include "core/load/pixel_sink.h"
#include "core/pixels/pixel_rows.h"

namespace rawyuv::gimp3 {

// A new RGB image of width × height in the precision (8-bit or 32-bit float
// R'G'B', both "perceptual") with its one layer "Background" (in the
// image's default mode for a new layer) inserted, or null when GIMP made no
// image or no layer; nothing is left behind then.
GimpImage *new_rgb_image(gint32 width, gint32 height, GimpLayer **layer,
                         Precision precision = Precision::U8);

// Hands each full-width band to the layer's buffer in the layer's own
// format ("R'G'B' u8" or "R'G'B' float", by the precision, bpp() bytes a
// pixel), so that GEGL copies it without a conversion. Bands are a tile
// row high and start on a tile row, so every tile they touch is written
// whole and GEGL never fetches one from GIMP to keep pixels of another
// band. The plug-in's GEGL cache holds two rows of tiles at most: GEGL
// sends older tiles on to GIMP as new ones come, instead of holding the
// picture. The last tiles go to GIMP when the sink is destroyed.
class LayerBands : public PixelSink {
 public:
  LayerBands(GimpLayer *layer, Precision precision);
  ~LayerBands() override;
  LayerBands(const LayerBands &) = delete;
  LayerBands &operator=(const LayerBands &) = delete;

  int32_t band_rows() const override { return band_rows_; }
  void put_band(const uint8_t *pixels, int32_t top, int32_t rows) override;
  void progress(double fraction) override;

  int32_t bpp() const { return bpp_; }

 private:
  GeglBuffer *buffer_;
  const Babl *format_;
  int32_t bpp_;
  gint32 width_;
  gint32 band_rows_;
};

}  // namespace rawyuv::gimp3
