// The batch before anything is written: each input checked (refused ones
// reported and left out), each output named, outputs that would be an
// input refused, and outputs that would be one file refused as a whole
// (a usage error) unless --force, which keeps the last input of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/cli/options.h"
#include "convert/files/path_names.h"

namespace rawyuv::convert {

struct Job {
  std::string shown_input;   // as given
  std::string input;         // absolute, links resolved
  std::string shown_output;  // as named
  std::string output;        // absolute: its folder resolved, its name as named
  // Named with -o: a symbolic link there leads to the file that is
  // replaced. A name this program makes (--outdir, --format, beside the
  // input) is replaced as a name, a link there too: a link never decides
  // where or what is written.
  bool follows_link = false;
  int64_t bytes = 0;         // the input's size
};

struct BatchPlan {
  std::vector<Job> jobs;
  int refused = 0;           // inputs reported as failed already
  bool usage_error = false;  // outputs collide (reported); nothing may be written
};

// Prints each refusal ("failed: INPUT: reason"), skip ("skipped: ...") and
// collision on standard error. `gimp_names` also refuses names that are
// not valid UTF-8, which GIMP would read as other names. With
// Target::Y4M the inputs are checked and no outputs named.
BatchPlan plan_batch(const Options &options, bool gimp_names);

// Makes every output's missing folder; false with the message printed.
bool make_output_folders(const BatchPlan &plan);

}  // namespace rawyuv::convert
