/*
 * Moves values between a procedure's config and the core's types, in both directions. Reads bring
 * raw integers into core values before returning them; writes store a geometry or layout for a
 * later read or a dialog to start from.
 */
#include "gimp3/arguments.h"

#include "gimp3/procedures.h"

namespace rawyuv::gimp3 {

LoadSettings load_settings_of(GimpProcedureConfig *config) {
  gint width = 0, height = 0, across = 1, down = 1, raw_type = 0, processors = 1;
  // The variable arguments carry no types: each address must be that of a gint, and nullptr has to
  // end the list.
  g_object_get(config, ARG_WIDTH, &width, ARG_HEIGHT, &height, ARG_SUBIMAGES_X, &across,
               ARG_SUBIMAGES_Y, &down, ARG_RAW_TYPE, &raw_type, ARG_PROCESSORS, &processors,
               nullptr);
  return LoadSettings{sanitized(Geometry{width, height, across, down}), byte_order_from(raw_type),
                      clamp_processors(processors)};
}

void set_load_geometry(GimpProcedureConfig *config, const Geometry &g) {
  g_object_set(config, ARG_WIDTH, gint(g.width), ARG_HEIGHT, gint(g.height), ARG_SUBIMAGES_X,
               gint(g.across), ARG_SUBIMAGES_Y, gint(g.down), nullptr);
}

Precision load_precision_of(GimpProcedureConfig *config) {
  gint precision = 0;
  g_object_get(config, ARG_PRECISION, &precision, nullptr);
  // Only FLOAT's own number selects float; any other number falls back to 8-bit.
  return precision == gint(Precision::FLOAT) ? Precision::FLOAT : Precision::U8;
}

ExportSettings export_settings_of(GimpProcedureConfig *config) {
  gint raw_type = 0, across = 1, down = 1;
  g_object_get(config, ARG_RAW_TYPE, &raw_type, ARG_SUBIMAGES_X, &across, ARG_SUBIMAGES_Y, &down,
               nullptr);
  return ExportSettings{byte_order_from(raw_type), clamp_subimages(across), clamp_subimages(down)};
}

void set_export_layout(GimpProcedureConfig *config, const Layout &layout) {
  // raw_type_of gives the number that byte_order_from turns back into an order on reading.
  g_object_set(config, ARG_RAW_TYPE, gint(raw_type_of(layout.order)), ARG_SUBIMAGES_X,
               gint(layout.across), ARG_SUBIMAGES_Y, gint(layout.down), nullptr);
}

}  // namespace rawyuv::gimp3
