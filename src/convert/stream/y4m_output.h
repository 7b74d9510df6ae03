// --to y4m: every frame's geometry settled first (different geometries
// refused before a byte is written), then the frames in the order given as
// one YUV4MPEG2 stream to standard output or to a file (an OutputFile:
// named only once whole). The next frame is read while one is split (by
// the decoders' thread count, in bands side by side) and written.
#pragma once

#include "convert/cli/options.h"
#include "convert/direct/direct_engine.h"
#include "convert/plan/batch_plan.h"
#include "convert/run/batch_progress.h"

namespace rawyuv::convert {

// The exit status: 0; 1 when a frame is refused (then nothing is written)
// or fails while the stream is written (it stops there; a file is not
// committed); 2 for frames of different geometries (nothing written).
int run_y4m(const BatchPlan &plan, const Options &options, const DecodeSettings &settings,
            BatchProgress &progress);

}  // namespace rawyuv::convert
