// Runs test cases inside a real GIMP: a private temporary profile with a
// copy of the freshly built plug-in, one Script-Fu file holding every case
// of a test binary, and ONE start of gimp-console in batch mode for all of
// them (a start costs seconds, a case milliseconds). GIMP is started by
// the project's one launcher (gimp_launch/gimp_session.h), with the profile
// in the batch's temporary folder. Each case reports its outcome on the console
// through the helpers of scheme/prelude.scm and the host's half of them
// (scheme/gimp2.scm, scheme/gimp3.scm); the harness collects the lines and
// hands each test its own case.
//
// The host (host.h) is GIMP 2.10 or GIMP 3. A GIMP 3 that this machine does
// not have itself runs in the Debian 13 chroot of scripts/gimp3-chroot.sh,
// which the launcher enters as the host prefix with the batch's folder
// bound at the same path, so that every path in a case means the same
// inside and out.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gimp_launch/gimp_session.h"
#include "gimp_launch/scheme_string.h"
#include "harness/host.h"

using namespace rawyuv;

namespace rawyuv_test {

// Scheme string literals of the launcher's one rule.
using ::scheme_string;

// What one case reported.
struct CaseOutcome {
  bool reported = false;  // the case's end line was seen
  bool ok = false;        // its expression ran without a Script-Fu error
  // The failure text when !ok, without the script position that Script-Fu
  // puts in front ("(file : line) "), e.g. "Procedure execution of X failed".
  std::string error;
  // The facts the case returned, and "images": how many images it left.
  std::map<std::string, std::string> facts;
  // Other console lines printed while the case ran, blank lines dropped.
  std::vector<std::string> console;

  // The fact's text, or "<no fact KEY>" when the case did not report it.
  std::string fact(const std::string &key) const;
  long long int_fact(const std::string &key) const;  // -999999 when missing
  bool printed(const std::string &line) const;       // exact console line
  bool printed_containing(const std::string &part) const;
  std::string describe() const;  // for failure messages
};

class GimpBatch {
 public:
  // Creates the work folder (inputs, outputs and the script) and names the
  // plug-in of RAWYUV_PLUGIN for the profile. A problem here is kept and
  // makes run() fail with it.
  explicit GimpBatch(const std::string &label);
  ~GimpBatch();  // removes everything, unless RAWYUV_KEEP_TEMP is set
  GimpBatch(const GimpBatch &) = delete;
  GimpBatch &operator=(const GimpBatch &) = delete;

  // A path in the work folder, for the cases' inputs and outputs.
  std::string file(const std::string &name) const;

  // Installs another plug-in executable into this profile only.
  void install_plugin(const std::string &executable);

  // Adds a case: `body` is one or more Scheme expressions, the last of
  // which gives the list of (key value) facts to report.
  void add_case(const std::string &name, const std::string &body);

  // Writes the script and runs GIMP once over all cases. Returns false when
  // GIMP could not be run, timed out or the script did not reach its end.
  bool run();

  // The same in two halves, for tests that act on GIMP while the script
  // runs (the dialog tests): start() writes the script and starts GIMP
  // without waiting; poll() rereads the console log so far; finish() waits
  // for GIMP to end, at most `seconds` (then it is killed) and gives what
  // run() gives. The destructor kills a GIMP that is still running.
  bool start();
  void poll();
  bool finish(int seconds);
  bool running() const { return pid_ > 0; }
  // True once the case's begin marker, or its end marker, is in the log
  // (as of the last poll()).
  bool begun(const std::string &name) const;
  bool ended(const std::string &name) const;

  // The GIMP this batch runs in (RAWYUV_GIMP_HOST, see host.h).
  Host host() const { return host_; }
  // Makes `folder` reachable at the same path for a GIMP 3 in the chroot,
  // which sees only the batch's own folder otherwise.
  void bind_folder(const std::string &folder);

  // How /proc/PID/fd of GIMP's processes names the file at `path` (once
  // GIMP has started): a GIMP in the chroot has it open through the
  // chroot's own mounts, which show under the chroot's folder.
  std::string proc_path(const std::string &path) const { return chroot_ + path; }

  // An environment variable for GIMP and the plug-ins it starts.
  void set_env(const std::string &name, const std::string &value);
  // Runs GIMP with its user interface (on DISPLAY) instead of the console
  // GIMP, for what only the interface does (opening help pages, say).
  void use_gui() { gui_ = true; }
  // The launcher's folder once GIMP has started: the profile in profile/,
  // GIMP's XDG_CONFIG_HOME in config/ and XDG_DATA_HOME in data/.
  const std::string &session_folder() const { return session_; }
  // Writes a file into the profile, e.g. "gimprc".
  void write_profile_file(const std::string &name, const std::string &text);
  // When the tests run as root: GIMP and its plug-ins run without the
  // capabilities that let root open any file whatever its mode
  // (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that a file of mode 000 is
  // as unreadable to them as to any user. They still own and reach every
  // file of the batch. Nothing changes for other users.
  void honour_file_modes_as_root();

  // What the case reported. Adds a test failure with failure_summary() when
  // it was never reported (or never made, when making the inputs failed).
  const CaseOutcome &result(const std::string &name) const;
  // Records a problem found while making the inputs; run() then fails.
  void set_problem(const std::string &problem) { run_problem_ = problem; }
  // GIMP's console output so far (as of the last poll()).
  const std::string &console_log() const { return log_; }
  // Why run() failed, with the end of the console log.
  std::string failure_summary() const;
  // What sanitized plug-ins reported so far (empty when clean). finish()
  // and the destructor add a test failure for every new report.
  const std::string &sanitizer_reports() const { return sanitizer_reports_; }

 private:
  void parse_log();
  // The command words that reach GIMP 3 (empty for one of this machine's
  // own); false with run_problem_ set when there is no way.
  bool gimp3_prefix(std::vector<std::string> *prefix);
  std::vector<std::string> sanitizer_env() const;
  void report_sanitizer_findings();

  Host host_;
  std::vector<std::string> binds_;  // folders a GIMP in the chroot must reach
  std::string chroot_;              // the chroot's folder, when GIMP runs in one
  std::string suppressions_;        // LeakSanitizer's, copied into the batch's folder
  std::string root_;     // mkdtemp folder, removed at the end
  std::string work_;     // root_/files
  std::string session_;  // root_/session: the launcher's profile folder
  GimpSession session_start_;  // holds the profile's lock while GIMP runs
  std::vector<std::string> plugins_;        // executables to install
  std::vector<std::pair<std::string, std::string>> profile_files_;  // NAME, FILE copied in
  std::vector<std::string> wrapper_;        // what GIMP runs under, outermost first
  std::string script_;
  std::map<std::string, CaseOutcome> outcomes_;
  std::string log_;
  std::string run_problem_;
  bool ran_to_end_ = false;
  std::vector<std::string> extra_env_;
  std::vector<std::string> begun_;
  int pid_ = -1;  // the running launcher (then `timeout`), leader of GIMP's group
  std::string log_path_;
  std::string seconds_;
  bool gui_ = false;
  std::set<std::string> reported_reports_;
  std::string sanitizer_reports_;
  bool ubsan_console_checked_ = false;
};

// The batch of a test binary: made and run by `add_cases` and run() the
// first time it is asked for, then the same for every test of the process.
// Call it from SetUpTestSuite so that GIMP runs before the first test.
GimpBatch &shared_batch(const std::string &label,
                        const std::function<void(GimpBatch &)> &add_cases);

// True when `program` is an executable in a folder of PATH.
bool on_path(const std::string &program);

// The value of an environment variable, or `fallback` when unset or empty.
std::string env_or(const char *name, const std::string &fallback);

// Where a case's raw input NAME.422 and its exported NAME.ppm go.
inline std::string raw_path(const GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".422");
}
inline std::string ppm_path(const GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".ppm");
}

}  // namespace rawyuv_test
