// The direct engine's batch: `workers` threads take the jobs in order,
// one file each at a time (so one decoded picture each at most), and hand
// their results to the calling thread, which alone prints and watches for
// a stop. A stop lets each worker end its file early; what was not
// finished leaves nothing behind.
#pragma once

#include "convert/cli/options.h"
#include "convert/direct/direct_engine.h"
#include "convert/plan/batch_plan.h"
#include "convert/run/batch_progress.h"

namespace rawyuv::convert {

void run_direct_batch(const BatchPlan &plan, const Options &options, const DecodeSettings &settings,
                    int workers, BatchProgress &progress);

}  // namespace rawyuv::convert
