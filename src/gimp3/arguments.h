// The procedures' arguments as GIMP hands them over in the call's config
// (the call's own, the declared defaults, or the last values GIMP kept),
// turned into core values at the edge of the shell, and back.
#pragma once

#include <libgimp/gimp.h>

#include "core/format/geometry.h"
#include "core/load/load_policy.h"
#include "core/pixels/pixel_rows.h"
#include "core/save/image_layout.h"

namespace rawyuv::gimp3 {

// width, height, subimages-x, subimages-y, raw-type, num-processors. A
// width or height of 0 stands for "guess from the file's size".
LoadSettings load_settings_of(GimpProcedureConfig *config);
void set_load_geometry(GimpProcedureConfig *config, const Geometry &g);
// precision: 8-bit or float.
Precision load_precision_of(GimpProcedureConfig *config);

// raw-type, subimages-x, subimages-y of the export.
struct ExportSettings {
  ByteOrder order;
  int32_t across;
  int32_t down;
};

ExportSettings export_settings_of(GimpProcedureConfig *config);
void set_export_layout(GimpProcedureConfig *config, const Layout &layout);

}  // namespace rawyuv::gimp3
