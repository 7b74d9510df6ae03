// A benchmark-only GIMP plug-in: the ceiling for any loader. It reads no
// file and converts nothing; it creates an image and layer of the asked size
// exactly as the raw YUV loader does and pushes one prepared block of RGB
// pixels into the layer in the pieces a loader would write: whole tiles
// with the tile cache off, as the loader does, or through pixel regions
// with the tile cache sized by set_tile_cache, as the loader did before.
// What it takes is what GIMP takes to receive a picture of that size from a
// plug-in. Installed only into the private profile of the GIMP benchmark,
// never with the product.
#include <cstring>
#include <vector>

#include <libgimp/gimp.h>

#include "gimp2/host.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

constexpr const char PROC[] = "bench-raw-yuv-422-ceiling";
constexpr int JOB_ROWS = 64;
constexpr int BPP = 3;

// How the pixels reach the layer.
enum WriteOrder {
  ORDER_JOBS = 0,   // jobs of 64 rows of one sub-image, in file order (parallel decoder)
  ORDER_ROWS = 1,   // one sub-image row per call, in file order (sequential decoder)
  ORDER_BANDS = 2,  // full-width bands of 64 rows, top to bottom
  ORDER_GEGL = 3,   // as ORDER_JOBS, through the layer's GeglBuffer instead of a pixel region
  ORDER_TILES = 4,  // whole tiles, row by row, zero-initialised instead of fetched from GIMP
};

void query(void) {
  static GimpParamDef args[] = {
      {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"), const_cast<gchar *>("Run mode")},
      {GIMP_PDB_INT32, const_cast<gchar *>("width"), const_cast<gchar *>("Sub-image width")},
      {GIMP_PDB_INT32, const_cast<gchar *>("height"), const_cast<gchar *>("Sub-image height")},
      {GIMP_PDB_INT32, const_cast<gchar *>("subimages-x"), const_cast<gchar *>("Sub-images across")},
      {GIMP_PDB_INT32, const_cast<gchar *>("subimages-y"), const_cast<gchar *>("Sub-images down")},
      {GIMP_PDB_INT32, const_cast<gchar *>("order"),
       const_cast<gchar *>("0: 64-row jobs per sub-image, 1: single rows, 2: full-width 64-row "
                           "bands, 3: 64-row jobs through a GeglBuffer, 4: whole tiles "
                           "without fetching them")},
  };
  static GimpParamDef values[] = {
      {GIMP_PDB_IMAGE, const_cast<gchar *>("image"), const_cast<gchar *>("The new image")},
  };
  gimp_install_procedure(PROC, "Creates an RGB image filled from memory, as a loader would",
                         "Benchmark helper of file-raw-yuv-422: the time GIMP needs to receive "
                         "a picture, without reading or converting anything.",
                         "bench", "bench", "2026", nullptr, nullptr, GIMP_PLUGIN,
                         G_N_ELEMENTS(args), G_N_ELEMENTS(values), args, values);
}

void run(const gchar *, gint nparams, const GimpParam *param, gint *nreturn_vals,
         GimpParam **return_vals) {
  static GimpParam result[2];
  *return_vals = result;
  *nreturn_vals = 1;
  result[0].type = GIMP_PDB_STATUS;
  result[0].data.d_status = GIMP_PDB_CALLING_ERROR;
  if (nparams != 6)
    return;
  const gint32 w = param[1].data.d_int32, h = param[2].data.d_int32;
  const gint32 sx_count = param[3].data.d_int32, sy_count = param[4].data.d_int32;
  const gint32 order = param[5].data.d_int32;
  if (w < 1 || h < 1 || sx_count < 1 || sx_count > 5 || sy_count < 1 || sy_count > 5 ||
      order < ORDER_JOBS || order > ORDER_TILES)
    return;
  if (gint64{w} * sx_count > GIMP_MAX_IMAGE_SIZE || gint64{h} * sy_count > GIMP_MAX_IMAGE_SIZE)
    return;
  const gint32 width = w * sx_count, height = h * sy_count;

  set_tile_cache(static_cast<guint64>(width), static_cast<guint64>(h));
  // For experiments only: another tile cache size, in tiles.
  if (const gchar *tiles = g_getenv("RAWYUV_BENCH_TILE_CACHE"))
    gimp_tile_cache_ntiles(static_cast<gulong>(g_ascii_strtoull(tiles, nullptr, 10)));

  const gint32 image = gimp_image_new(width, height, GIMP_RGB);
  const gint32 layer =
      gimp_layer_new(image, "Background", width, height, GIMP_RGB_IMAGE, 100.0, GIMP_NORMAL_MODE);
  gimp_image_add_layer(image, layer, 0);

  // One prepared block, as wide as the widest piece, reused for every piece.
  const gint32 block_width = order == ORDER_BANDS ? width : w;
  std::vector<guchar> block(static_cast<size_t>(block_width) * JOB_ROWS * BPP);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<guchar>((i * 7) & 0xff);

  if (order == ORDER_GEGL) {
    // The API GIMP 2.10 recommends over pixel regions, for comparison only.
    gegl_init(nullptr, nullptr);
    GeglBuffer *buffer = gimp_drawable_get_buffer(layer);
    const Babl *format = babl_format("R'G'B' u8");
    for (gint32 sy = 0; sy < sy_count; ++sy)
      for (gint32 sx = 0; sx < sx_count; ++sx)
        for (gint32 r = 0; r < h; r += JOB_ROWS) {
          const GeglRectangle rect = {w * sx, h * sy + r, w, MIN(JOB_ROWS, h - r)};
          gegl_buffer_set(buffer, &rect, 0, format, block.data(), GEGL_AUTO_ROWSTRIDE);
        }
    g_object_unref(buffer);
    gimp_drawable_update(layer, 0, 0, width, height);
    result[0].data.d_status = GIMP_PDB_SUCCESS;
    result[1].type = GIMP_PDB_IMAGE;
    result[1].data.d_image = image;
    *nreturn_vals = 2;
    return;
  }

  GimpDrawable *drawable = gimp_drawable_get(layer);

  if (order == ORDER_TILES) {
    // gimp_tile_ref_zero gives a zeroed tile without asking GIMP for its
    // contents, so each tile makes one trip instead of two; with the tile
    // cache off, as the loader has it, each goes to GIMP when released. The
    // pixels are those of ORDER_JOBS: pixel (x, y) of a sub-image is pixel
    // (x, y % 64) of the block.
    turn_tile_cache_off();
    const gint32 tile_w = static_cast<gint32>(gimp_tile_width());
    const gint32 tile_h = static_cast<gint32>(gimp_tile_height());
    const gint32 cols = (width + tile_w - 1) / tile_w, rows = (height + tile_h - 1) / tile_h;
    for (gint32 row = 0; row < rows; ++row)
      for (gint32 col = 0; col < cols; ++col) {
        GimpTile *tile = gimp_drawable_get_tile(drawable, FALSE, row, col);
        gimp_tile_ref_zero(tile);
        const gint32 x0 = col * tile_w, y0 = row * tile_h;
        const gint32 ew = static_cast<gint32>(tile->ewidth);
        const size_t tile_stride = static_cast<size_t>(ew) * tile->bpp;
        for (gint32 k = 0; k < static_cast<gint32>(tile->eheight); ++k) {
          const gint32 block_row = ((y0 + k) % h) % JOB_ROWS;
          guchar *dst = tile->data + static_cast<size_t>(k) * tile_stride;
          for (gint32 x = x0; x < x0 + ew;) {
            const gint32 lx = x % w, run = MIN(w - lx, x0 + ew - x);
            std::memcpy(dst, block.data() + (static_cast<size_t>(block_row) * w + lx) * BPP,
                        static_cast<size_t>(run) * BPP);
            dst += static_cast<size_t>(run) * BPP;
            x += run;
          }
        }
        gimp_tile_unref(tile, TRUE);
      }
  } else {
    GimpPixelRgn region;
    gimp_pixel_rgn_init(&region, drawable, 0, 0, width, height, TRUE, FALSE);

    if (order == ORDER_BANDS) {
      for (gint32 y = 0; y < height; y += JOB_ROWS)
        gimp_pixel_rgn_set_rect(&region, block.data(), 0, y, width, MIN(JOB_ROWS, height - y));
    } else {
      for (gint32 sy = 0; sy < sy_count; ++sy)
        for (gint32 sx = 0; sx < sx_count; ++sx)
          for (gint32 r = 0; r < h; r += JOB_ROWS) {
            const gint32 rows = MIN(JOB_ROWS, h - r);
            if (order == ORDER_JOBS) {
              gimp_pixel_rgn_set_rect(&region, block.data(), w * sx, h * sy + r, w, rows);
            } else {
              for (gint32 k = 0; k < rows; ++k)
                gimp_pixel_rgn_set_row(&region, block.data() + static_cast<size_t>(k) * w * BPP,
                                       w * sx, h * sy + r + k, w);
            }
          }
    }
  }

  gimp_drawable_flush(drawable);
  gimp_drawable_detach(drawable);

  result[0].data.d_status = GIMP_PDB_SUCCESS;
  result[1].type = GIMP_PDB_IMAGE;
  result[1].data.d_image = image;
  *nreturn_vals = 2;
}

}  // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

MAIN()
