// The Script-Fu each GIMP of the GIMP engine runs: it reads one form at a
// time from its job pipe, converts that file, and writes "ready", "done
// JOB" or "failed JOB REASON" (one line) into its result pipe, a channel
// that only this script writes to. What GIMP prints on its console decides
// nothing. When this program is gone, the job pipe has no writer left: the
// loop reads its end and GIMP quits.
#pragma once

#include <string>

#include "convert/cli/options.h"

namespace rawyuv::convert {

// The script's definitions for GIMP `host` (2 or 3).
std::string gimp_scheme(const Options &options, int host);

// The call that starts a worker's loop.
std::string worker_loop_call(const std::string &job_pipe, const std::string &result_pipe);

// The form that has a worker convert (or, with --encode, encode) `input`
// to `output`; `kind` is png, jpeg, ppm or other.
std::string job_form(const Options &options, size_t job, const std::string &input,
                     const std::string &output, const std::string &kind);

}  // namespace rawyuv::convert
