// yuv422-convert: raw 4:2:2 files to pictures or one video stream, and
// pictures to raw 4:2:2, in this process or through GIMP. See --help.
#include <unistd.h>

#include <cstdio>

#include "convert/cli/options.h"
#include "convert/direct/direct_batch.h"
#include "convert/direct/direct_engine.h"
#include "convert/gimp/gimp_batch.h"
#include "convert/plan/batch_plan.h"
#include "convert/plan/memory_bound.h"
#include "convert/run/batch_progress.h"
#include "convert/run/stop_signals.h"
#include "convert/stream/y4m_output.h"
#include "pictures/stop_check.h"
#include "version/version.h"

using namespace rawyuv;
using namespace rawyuv::convert;

namespace {

// An empty reason prints the help in place of a message. The status, 2, is the one main also
// returns when outputs collide or a folder cannot be made.
int usage_error(const std::string &why) {
  if (why.empty()) std::fputs(help_text(), stderr);
  else std::fprintf(stderr, "yuv422-convert: %s\n", why.c_str());
  return 2;
}

// The count at the end, and the exit status of a batch that ran.
int batch_status(const BatchProgress &progress, int refused, size_t inputs) {
  // Refused inputs never became jobs, so the progress object does not count them. With 5 inputs, 1
  // refused and 1 failed while converting, this prints "3 of 5 converted, 2 failed" and returns 1.
  const int failed = progress.failures() + refused;
  // A single input that succeeds gets no count. Inputs skipped by --force are in the total but not
  // in the failures, so "2 of 3 converted" can go with status 0.
  if (inputs > 1 || failed > 0) {
    std::fprintf(stderr, "yuv422-convert: %d of %zu converted", progress.converted(), inputs);
    if (failed > 0) std::fprintf(stderr, ", %d failed", failed);
    std::fputc('\n', stderr);
  }
  return failed > 0 ? 1 : 0;
}

int stopped_status(const BatchProgress &progress, size_t inputs) {
  const int signal_number = stop_signal();
  std::fprintf(stderr, "yuv422-convert: stopped by %s after %d of %zu files; no partial output is left\n",
               stop_signal_name(signal_number), progress.converted(), inputs);
  return 128 + signal_number;
}

}  // namespace

// Runs in stages: options, engine, plan, output folders, batch. Everything that can be a usage
// error is settled before the first conversion starts, so status 2 means that no picture was
// written.
int main(int argc, char **argv) {
  const ParsedOptions parsed = parse_options(argc, argv);
  switch (parsed.outcome) {
    case ParsedOptions::Outcome::HELP: std::fputs(help_text(), stdout); return 0;
    case ParsedOptions::Outcome::VERSION: std::printf("yuv422-convert %s\n", RAWYUV_VERSION); return 0;
    case ParsedOptions::Outcome::USAGE_ERROR: return usage_error(parsed.error);
    case ParsedOptions::Outcome::RUN: break;
  }
  const Options &options = parsed.options;
  // Installed before the search for GIMP and the planning, so that a signal during those is noted
  // too and decides the status once the batch code returns.
  catch_stop_signals();
  set_stop_check(stop_requested);  // the picture readers' rows and scans

  // The GIMP engine settles its GIMP before any file is looked at.
  GimpSetup gimp;
  if (options.engine == Engine::GIMP) {
    std::string why;
    if (!find_gimp(options, &gimp, &why)) return usage_error(why);
  } else if (!options.encode && options.target == Target::PICTURES && !options.output.empty() &&
             !direct_engine_writes(options.output)) {
    // The -o name is judged by the same function as --format below, where "x." is put in front to
    // make a file name of it: tif is tested as "x.tif".
    return usage_error("no writer for '" + options.output +
                       "' without GIMP: png, tif, jpg or ppm (--gimp for others)");
  } else if (!options.encode && options.output.empty() && !direct_engine_writes("x." + options.format)) {
    return usage_error("--format takes png, tif, jpg or ppm without GIMP, not '" + options.format +
                       "' (--gimp for others)");
  }

  BatchPlan plan = plan_batch(options, options.engine == Engine::GIMP);
  // plan_batch has already printed the collisions, so only the status is left to give.
  if (plan.usage_error) return 2;
  // Every input was refused and reported. Collisions cannot empty the list, since --force keeps
  // the last job of each output.
  if (plan.jobs.empty()) {
    std::fputs("yuv422-convert: nothing to convert\n", stderr);
    return 1;
  }

  // Comes after the plan is accepted, so a refused batch leaves no new folders. Y4M jobs have no
  // output names to take a folder from.
  if (options.target == Target::PICTURES && !make_output_folders(plan)) return 2;

  // With "-" the stream owns standard output; a progress line there would corrupt it.
  const bool stream_to_stdout = options.target == Target::Y4M && options.y4m_path == "-";
  BatchProgress progress(static_cast<int>(plan.jobs.size()), stream_to_stdout ? stderr : stdout);
  int status = 0;
  if (options.engine == Engine::GIMP) {
    run_gimp_batch(plan, options, gimp, progress);
    // After a stop the 0 is only a filler: the test at the end replaces it, and the usual count is
    // not printed beside the stop message.
    status = stop_requested() ? 0 : batch_status(progress, plan.refused, options.inputs.size());
  } else {
    int64_t largest = 0;
    // The largest input sets the memory reckoned for each worker, since any worker may get that
    // file.
    for (const Job &job : plan.jobs) largest = job.bytes > largest ? job.bytes : largest;
    const int cores = usable_cores();
    const int workers = options.target == Target::Y4M
                            ? 1
                            : worker_count(options.jobs, cores, available_memory(),
                                           worker_bytes(options, largest), static_cast<int>(plan.jobs.size()));
    // Cores are shared out among the workers: 16 cores and 3 workers give 5 threads each. More
    // workers than cores would give 0, hence the floor of 1.
    const int threads_per_file = cores / workers > 1 ? cores / workers : 1;
    const DecodeSettings settings = decode_settings(options, threads_per_file);
    if (options.verbose)
      std::fprintf(stderr, "yuv422-convert: %d files side by side, %d threads each\n", workers, threads_per_file);
    if (options.target == Target::Y4M) {
      status = run_y4m(plan, options, settings, progress);
    } else {
      run_direct_batch(plan, options, settings, workers, progress);
      status = stop_requested() ? 0 : batch_status(progress, plan.refused, options.inputs.size());
    }
  }
  progress.clear();
  // Tested last, so a stop overrides whatever status the batch gave, the Y4M stream's included.
  if (stop_requested()) return stopped_status(progress, options.inputs.size());
  return status;
}
