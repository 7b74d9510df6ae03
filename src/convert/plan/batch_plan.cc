#include "convert/plan/batch_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include <glib.h>

#include "convert/files/case_folding.h"
#include "convert/files/path_names.h"

namespace rawyuv::convert {

namespace {

void say_failed(const std::string &input, const std::string &reason) {
  std::fprintf(stderr, "failed: %s: %s\n", shown_name(input).c_str(), reason.c_str());
}

// Why an input cannot be converted, or "" when it can.
std::string input_refusal(const std::string &input, bool gimp_names) {
  if (gimp_names && !g_utf8_validate(input.data(), static_cast<gssize>(input.size()), nullptr))
    return "the name is not valid UTF-8, which GIMP needs; rename the file";
  struct stat st;
  if (stat(input.c_str(), &st) != 0) {
    struct stat link;
    return lstat(input.c_str(), &link) == 0 ? "a link to nothing" : "no such file";
  }
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (access(input.c_str(), R_OK) != 0) return "cannot be read (permission denied)";
  return "";
}

// The output a job of `input` gets without -o.
std::string output_name(const std::string &input, const Options &options) {
  std::string base = base_name(input);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  const std::string name = base + "." + options.format;
  if (!options.outdir.empty()) {
    std::string dir = options.outdir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir == "/" ? "/" + name : dir + "/" + name;
  }
  const size_t slash = input.find_last_of('/');
  return slash == std::string::npos ? name : input.substr(0, slash) + "/" + name;
}

using FileId = std::pair<dev_t, ino_t>;

// Every name and file the accepted inputs are known by: no output may be one.
struct InputKeys {
  std::set<std::string> paths;
  std::set<FileId> ids;
};

// The inputs that can be converted, in the order given; each refused one
// is reported and counted in `refused`.
std::vector<Job> accepted_inputs(const Options &options, bool gimp_names, InputKeys &keys, int &refused) {
  std::vector<Job> accepted;
  for (const std::string &input : options.inputs) {
    const std::string why = input_refusal(input, gimp_names);
    if (!why.empty()) {
      say_failed(input, why);
      ++refused;
      continue;
    }
    struct stat st;
    stat(input.c_str(), &st);
    Job job;
    job.shown_input = input;
    job.input = absolute_path(input);
    job.bytes = st.st_size;
    keys.paths.insert(job.input);
    keys.paths.insert(absolute_name(input));  // a link given as an input is one too
    keys.ids.insert({st.st_dev, st.st_ino});
    accepted.push_back(std::move(job));
  }
  return accepted;
}

void name_output(Job &job, const Options &options) {
  job.shown_output = options.output.empty() ? output_name(job.shown_input, options) : options.output;
  job.follows_link = !options.output.empty();
  job.output = absolute_name(job.shown_output);
}

// Why the job's output cannot be written, or "" when it can.
std::string output_refusal(const Job &job, const InputKeys &inputs) {
  // What the output replaces: through a link with -o, else the name itself.
  const std::string replaced = job.follows_link ? absolute_path(job.shown_output) : job.output;
  struct stat st;
  const bool exists = (job.follows_link ? stat(job.output.c_str(), &st) : lstat(job.output.c_str(), &st)) == 0;
  if (inputs.paths.count(replaced) != 0 || inputs.paths.count(job.output) != 0 ||
      (exists && inputs.ids.count({st.st_dev, st.st_ino}) != 0))
    return "its output " + shown_name(job.shown_output) +
           " is one of the inputs; give another name with -o, --outdir or --format";
  if (exists && S_ISDIR(st.st_mode)) return "its output " + shown_name(job.shown_output) + " is a folder";
  return "";
}

// One key per file a folder would hold: where the folder ignores case,
// names that differ only in case share one.
class OutputKeys {
 public:
  std::string key_of(const std::string &output) {
    const std::string folder = folder_of(output);
    auto known = folds_.find(folder);
    if (known == folds_.end()) known = folds_.emplace(folder, folder_folds_case(folder)).first;
    return known->second ? folder + "/" + folded_name(base_name(output)) : output;
  }

 private:
  std::map<std::string, bool> folds_;  // folder -> folds case
};

// The jobs with their outputs named, and the key of each output.
struct NamedJobs {
  std::vector<Job> jobs;
  std::vector<std::string> keys;
};

// Names each job's output; a job whose output cannot be written is
// reported and counted in `refused`.
NamedJobs named_jobs(std::vector<Job> candidates, const InputKeys &inputs, const Options &options, int &refused) {
  NamedJobs named;
  OutputKeys output_keys;
  for (Job &job : candidates) {
    name_output(job, options);
    const std::string why = output_refusal(job, inputs);
    if (!why.empty()) {
      say_failed(job.shown_input, why);
      ++refused;
      continue;
    }
    named.keys.push_back(output_keys.key_of(job.output));
    named.jobs.push_back(std::move(job));
  }
  return named;
}

// key -> the last job that writes it
std::map<std::string, size_t> last_writers(const std::vector<std::string> &keys) {
  std::map<std::string, size_t> last_of;
  for (size_t k = 0; k < keys.size(); ++k) last_of[keys[k]] = k;
  return last_of;
}

void say_skipped(const Job &job, const Job &owner) {
  std::fprintf(stderr, "skipped: %s: %s, later in the list, is written to %s (--force)\n",
               shown_name(job.shown_input).c_str(), shown_name(owner.shown_input).c_str(),
               shown_name(owner.shown_output).c_str());
}

// Names every input whose output has job k's key, and the file they would all be.
void say_collision(const NamedJobs &named, size_t k, size_t owner) {
  std::vector<std::string> names;
  for (size_t j = 0; j < named.jobs.size(); ++j)
    if (named.keys[j] == named.keys[k]) names.push_back("'" + shown_name(named.jobs[j].shown_input) + "'");
  std::string list;
  for (size_t j = 0; j + 1 < names.size(); ++j) list += (j ? ", " : "") + names[j];
  const bool same_name = named.jobs[k].output == named.jobs[owner].output;
  std::fprintf(stderr, "yuv422-convert: %s and %s would %s be written to %s%s\n", list.c_str(),
               names.back().c_str(), names.size() == 2 ? "both" : "all",
               shown_name(named.jobs[owner].shown_output).c_str(),
               same_name ? "" : " (names that differ only in case, where the folder ignores case)");
}

// Reports each job whose output a later job writes too: skipped with
// --force, else one collision message per output. Returns the collisions.
int report_collisions(const NamedJobs &named, const std::map<std::string, size_t> &last_of, bool force) {
  std::set<std::string> reported;
  int collisions = 0;
  for (size_t k = 0; k < named.jobs.size(); ++k) {
    const size_t owner = last_of.at(named.keys[k]);
    if (owner == k) continue;
    if (force) {
      say_skipped(named.jobs[k], named.jobs[owner]);
      continue;
    }
    if (!reported.insert(named.keys[k]).second) continue;
    ++collisions;
    say_collision(named, k, owner);
  }
  return collisions;
}

}  // namespace

BatchPlan plan_batch(const Options &options, bool gimp_names) {
  BatchPlan plan;
  InputKeys inputs;
  std::vector<Job> candidates = accepted_inputs(options, gimp_names, inputs, plan.refused);
  if (options.target == Target::Y4M) {
    plan.jobs = std::move(candidates);
    return plan;
  }
  NamedJobs named = named_jobs(std::move(candidates), inputs, options, plan.refused);
  const std::map<std::string, size_t> last_of = last_writers(named.keys);
  if (report_collisions(named, last_of, options.force) > 0) {
    std::fprintf(stderr,
                 "yuv422-convert: nothing converted: give the outputs names of their own (-o, --outdir, "
                 "--format), or --force to convert the last input of each name\n");
    plan.usage_error = true;
    return plan;
  }
  for (size_t k = 0; k < named.jobs.size(); ++k)
    if (last_of.at(named.keys[k]) == k) plan.jobs.push_back(std::move(named.jobs[k]));
  return plan;
}

bool make_output_folders(const BatchPlan &plan) {
  for (const Job &job : plan.jobs) {
    const std::string folder = folder_of(job.output);
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) continue;
    gchar *quoted = g_strdup(folder.c_str());
    const bool made = g_mkdir_with_parents(quoted, 0777) == 0;
    g_free(quoted);
    if (!made) {
      std::fprintf(stderr, "yuv422-convert: cannot make the folder %s\n", shown_name(folder).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace rawyuv::convert
