// Builds the procedures GIMP 3 asks the plug-in for, with their
// documentation, file handling and arguments.
#pragma once

#include <libgimp/gimp.h>

namespace rawyuv::gimp3 {

// The load procedure: a GimpLoadProcedure for the raw extensions.
GimpProcedure *make_load_procedure(GimpPlugIn *plug_in);

// The same load without extensions, under its own label: chosen as the
// file type in GIMP's Open dialog, it shows the dialog for every file.
GimpProcedure *make_load_asking_procedure(GimpPlugIn *plug_in);

// The export procedure: a GimpExportProcedure that asks GIMP for a flattened
// RGB image (alpha allowed) in every run mode.
GimpProcedure *make_export_procedure(GimpPlugIn *plug_in);

// Registers the plug-in's own help page (the folder beside the executable)
// as its help domain, so that the dialogs' Help opens it. GIMP takes it
// while it queries the procedures.
void register_help_domain(GimpPlugIn *plug_in);

}  // namespace rawyuv::gimp3
