// A benchmark-only GIMP 3 plug-in: the ceiling for the GIMP 3 loader. It
// reads no file and converts nothing; it creates the image and layer of
// the asked size and hands a few prepared bands of RGB pixels over in
// turn, again and again, through the loader's own hand-over
// (gimp3/layer_bands.h: the same band height, format and GEGL cache), in
// 8-bit or, with `float` set, in 32-bit float as the loader's float
// precision hands them over. What it takes is what GIMP 3 takes to receive
// a picture of that size from a plug-in the way the loader gives it.
// Installed only into the private profile of the GIMP 3 load benchmark,
// never with the product.
#include <algorithm>
#include <cstring>
#include <vector>

#include <libgimp/gimp.h>

#include "core/load/decode_parallel.h"
#include "gimp3/layer_bands.h"

using namespace rawyuv;
using namespace rawyuv::gimp3;

namespace {

constexpr char PROC[] = "bench-raw-yuv-422-ceiling";

GimpValueArray *run_ceiling(GimpProcedure *procedure, GimpProcedureConfig *config, gpointer) {
  gint width = 0, height = 0;
  gboolean in_float = FALSE;
  g_object_get(config, "width", &width, "height", &height, "float", &in_float, nullptr);
  const Precision precision = in_float ? Precision::FLOAT : Precision::U8;
  GimpLayer *layer = nullptr;
  GimpImage *image = new_rgb_image(width, height, &layer, precision);
  if (image == nullptr)
    return gimp_procedure_new_return_values(procedure, GIMP_PDB_EXECUTION_ERROR, nullptr);
  {
    LayerBands bands(layer, precision);
    const gint32 band_rows = bands.band_rows();
    // As many prepared bands as the parallel decoder hands over from in
    // turn: a band comes out of the caches no more than the loader's do
    // (three float bands of 9520 pixels are more than this machine's L3).
    // Each row of a band is the same, made once.
    const size_t row_bytes = size_t(width) * size_t(bands.bpp());
    std::vector<std::vector<guint8>> prepared(BAND_BUFFERS);
    for (size_t b = 0; b < prepared.size(); ++b) {
      std::vector<guint8> row(row_bytes);
      if (in_float) {
        // Plain values of the RGB cube, a float each.
        for (size_t i = 0; i + 4 <= row.size(); i += 4) {
          const float v = float((i / 4 * 7 + b) & 0xff) / 255.0f;
          memcpy(&row[i], &v, sizeof v);
        }
      } else {
        for (size_t i = 0; i < row.size(); ++i)
          row[i] = guint8((i * 7 + b) & 0xff);
      }
      std::vector<guint8> &band = prepared[b];
      band.resize(row_bytes * size_t(band_rows));
      for (gint32 r = 0; r < band_rows; ++r)
        memcpy(&band[size_t(r) * row_bytes], row.data(), row_bytes);
    }
    for (gint32 top = 0, k = 0; top < height; top += band_rows, ++k)
      bands.put_band(prepared[size_t(k) % prepared.size()].data(), top,
                     std::min(band_rows, height - top));
  }
  GimpValueArray *values = gimp_procedure_new_return_values(procedure, GIMP_PDB_SUCCESS, nullptr);
  GIMP_VALUES_SET_IMAGE(values, 1, image);
  return values;
}

GimpProcedure *make_ceiling_procedure(GimpPlugIn *plug_in) {
  GimpProcedure *procedure =
      gimp_procedure_new(plug_in, PROC, GIMP_PDB_PROC_TYPE_PLUGIN, run_ceiling, nullptr, nullptr);
  gimp_procedure_set_documentation(
      procedure, "Creates an RGB image filled from memory, as the raw YUV loader fills one",
      "Benchmark helper of file-raw-yuv-422: the time GIMP 3 needs to receive a picture "
      "through the loader's hand-over, without reading or converting anything.",
      PROC);
  gimp_procedure_set_attribution(procedure, "bench", "bench", "2026");
  const gint side = GIMP_MAX_IMAGE_SIZE;
  gimp_procedure_add_int_argument(procedure, "width", "_Width", "Picture width", 1, side, 1,
                                  G_PARAM_READWRITE);
  gimp_procedure_add_int_argument(procedure, "height", "_Height", "Picture height", 1, side, 1,
                                  G_PARAM_READWRITE);
  gimp_procedure_add_boolean_argument(procedure, "float", "_Float",
                                      "32-bit float pixels instead of 8-bit", FALSE,
                                      G_PARAM_READWRITE);
  gimp_procedure_add_image_return_value(procedure, "image", "Image", "The new image", FALSE,
                                        G_PARAM_READWRITE);
  return procedure;
}

}  // namespace

struct CeilingPlugIn {
  GimpPlugIn parent_instance;
};

struct CeilingPlugInClass {
  GimpPlugInClass parent_class;
};

extern "C" {
static GList *query_procedures(GimpPlugIn *plug_in);
static GimpProcedure *create_procedure(GimpPlugIn *plug_in, const gchar *name);
}

G_DEFINE_TYPE(CeilingPlugIn, ceiling_plug_in, GIMP_TYPE_PLUG_IN)

static void ceiling_plug_in_class_init(CeilingPlugInClass *klass) {
  GimpPlugInClass *plug_in_class = GIMP_PLUG_IN_CLASS(klass);
  plug_in_class->query_procedures = query_procedures;
  plug_in_class->create_procedure = create_procedure;
  plug_in_class->set_i18n = nullptr;
}

static void ceiling_plug_in_init(CeilingPlugIn *) {}

static GList *query_procedures(GimpPlugIn *) { return g_list_append(nullptr, g_strdup(PROC)); }

static GimpProcedure *create_procedure(GimpPlugIn *plug_in, const gchar *name) {
  return g_strcmp0(name, PROC) == 0 ? make_ceiling_procedure(plug_in) : nullptr;
}

GIMP_MAIN(ceiling_plug_in_get_type())
