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

}  // namespace

BatchPlan plan_batch(const Options &options, bool gimp_names) {
  BatchPlan plan;
  std::vector<Job> candidates;
  std::set<std::string> input_paths;
  std::set<FileId> input_ids;
  for (const std::string &input : options.inputs) {
    const std::string why = input_refusal(input, gimp_names);
    if (!why.empty()) {
      say_failed(input, why);
      ++plan.refused;
      continue;
    }
    struct stat st;
    stat(input.c_str(), &st);
    Job job;
    job.shown_input = input;
    job.input = absolute_path(input);
    job.bytes = st.st_size;
    input_paths.insert(job.input);
    input_paths.insert(absolute_name(input));  // a link given as an input is one too
    input_ids.insert({st.st_dev, st.st_ino});
    candidates.push_back(std::move(job));
  }
  if (options.target == Target::Y4M) {
    plan.jobs = std::move(candidates);
    return plan;
  }

  // Outputs: never an input; then one key per file the folder would hold.
  std::vector<Job> named;
  std::vector<std::string> keys;
  std::map<std::string, bool> folds;  // folder -> folds case
  for (Job &job : candidates) {
    job.shown_output = options.output.empty() ? output_name(job.shown_input, options) : options.output;
    job.follows_link = !options.output.empty();
    job.output = absolute_name(job.shown_output);
    // What the output replaces: through a link with -o, else the name itself.
    const std::string replaced = job.follows_link ? absolute_path(job.shown_output) : job.output;
    struct stat st;
    const bool exists = (job.follows_link ? stat(job.output.c_str(), &st) : lstat(job.output.c_str(), &st)) == 0;
    if (input_paths.count(replaced) != 0 || input_paths.count(job.output) != 0 ||
        (exists && input_ids.count({st.st_dev, st.st_ino}) != 0)) {
      say_failed(job.shown_input, "its output " + shown_name(job.shown_output) +
                                      " is one of the inputs; give another name with -o, --outdir or --format");
      ++plan.refused;
      continue;
    }
    if (exists && S_ISDIR(st.st_mode)) {
      say_failed(job.shown_input, "its output " + shown_name(job.shown_output) + " is a folder");
      ++plan.refused;
      continue;
    }
    const std::string folder = folder_of(job.output);
    auto known = folds.find(folder);
    if (known == folds.end()) known = folds.emplace(folder, folder_folds_case(folder)).first;
    keys.push_back(known->second ? folder + "/" + folded_name(base_name(job.output)) : job.output);
    named.push_back(std::move(job));
  }

  std::map<std::string, size_t> last_of;  // key -> the last job that writes it
  for (size_t k = 0; k < named.size(); ++k) last_of[keys[k]] = k;
  std::set<std::string> reported;
  int clashes = 0;
  for (size_t k = 0; k < named.size(); ++k) {
    const size_t owner = last_of[keys[k]];
    if (owner == k) continue;
    if (options.force) {
      std::fprintf(stderr, "skipped: %s: %s, later in the list, is written to %s (--force)\n",
                   shown_name(named[k].shown_input).c_str(), shown_name(named[owner].shown_input).c_str(),
                   shown_name(named[owner].shown_output).c_str());
      continue;
    }
    if (!reported.insert(keys[k]).second) continue;
    ++clashes;
    std::vector<std::string> names;
    for (size_t j = 0; j < named.size(); ++j)
      if (keys[j] == keys[k]) names.push_back("'" + shown_name(named[j].shown_input) + "'");
    std::string list;
    for (size_t j = 0; j + 1 < names.size(); ++j) list += (j ? ", " : "") + names[j];
    const bool same_name = named[k].output == named[owner].output;
    std::fprintf(stderr, "yuv422-convert: %s and %s would %s be written to %s%s\n", list.c_str(),
                 names.back().c_str(), names.size() == 2 ? "both" : "all",
                 shown_name(named[owner].shown_output).c_str(),
                 same_name ? "" : " (names that differ only in case, where the folder ignores case)");
  }
  if (clashes > 0) {
    std::fprintf(stderr,
                 "yuv422-convert: nothing converted: give the outputs names of their own (-o, --outdir, "
                 "--format), or --force to convert the last input of each name\n");
    plan.usage_error = true;
    return plan;
  }
  for (size_t k = 0; k < named.size(); ++k)
    if (last_of[keys[k]] == k) plan.jobs.push_back(std::move(named[k]));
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
