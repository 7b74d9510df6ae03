// The load procedure's run function: settles the geometry by run mode,
// shows the dialog in interactive calls and loads.
#pragma once

#include <libgimp/gimp.h>

namespace rawyuv::gimp3 {

// What the run of an interactive load does with its dialog, the
// procedure's run data: the load by extension skips it for a file of a
// known size when the user chose so; the asking load always shows it.
enum class LoadDialogUse { MAY_SKIP = 1, ALWAYS = 2 };

extern "C" GimpValueArray *run_load(GimpProcedure *procedure, GimpRunMode run_mode, GFile *file,
                                    GimpMetadata *metadata, GimpMetadataLoadFlags *flags,
                                    GimpProcedureConfig *config, gpointer run_data);

}  // namespace rawyuv::gimp3
