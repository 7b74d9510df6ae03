// The export procedure's run function: takes GIMP's flattened RGB copy of
// the image, settles the matrix by run mode, shows the dialog in
// interactive calls and writes.
#pragma once

#include <libgimp/gimp.h>

namespace rawyuv::gimp3 {

extern "C" GimpValueArray *run_export(GimpProcedure *procedure, GimpRunMode run_mode,
                                      GimpImage *image, GFile *file, GimpExportOptions *options,
                                      GimpMetadata *metadata, GimpProcedureConfig *config,
                                      gpointer run_data);

}  // namespace rawyuv::gimp3
