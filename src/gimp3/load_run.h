// The load procedure's run function: settles the geometry by run mode,
// shows the dialog in interactive calls and loads.
#pragma once

#include <libgimp/gimp.h>

extern "C" GimpValueArray *run_load(GimpProcedure *procedure, GimpRunMode run_mode, GFile *file,
                                    GimpMetadata *metadata, GimpMetadataLoadFlags *flags,
                                    GimpProcedureConfig *config, gpointer run_data);
