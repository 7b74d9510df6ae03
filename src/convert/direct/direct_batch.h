// The GIMP-free engine's batch: `workers` threads take the jobs in order,
// one file each at a time (so one decoded picture each at most), and hand
// their results to the calling thread, which alone prints and watches for
// a stop. A stop lets each worker end its file early; what was not
// finished leaves nothing behind.
#pragma once

#include "convert/batch_plan.h"
#include "convert/free_engine.h"
#include "convert/options.h"
#include "convert/progress.h"

void run_free_batch(const BatchPlan &plan, const Options &options, const DecodeSettings &settings,
                    int workers, Progress &progress);
