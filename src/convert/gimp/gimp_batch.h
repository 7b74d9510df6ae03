// The GIMP engine's batch: GIMPs side by side (gimp-session with kept
// profiles), each fed one file at a time through a job pipe of its own,
// each answering through a result pipe of its own. A file counts as
// converted only once what GIMP wrote (into the scratch folder) has been
// read back whole and put in the output's place as an OutputFile. Files
// that take too long, GIMPs that do not start or end, and stop signals are
// handled here; a CleanupKeeper ends the GIMPs when this program is killed.
#pragma once

#include "convert/cli/options.h"
#include "convert/gimp/gimp_host.h"
#include "convert/plan/batch_plan.h"
#include "convert/run/batch_progress.h"

namespace rawyuv::convert {

void run_gimp_batch(const BatchPlan &plan, const Options &options, const GimpSetup &gimp,
                    BatchProgress &progress);

}  // namespace rawyuv::convert
