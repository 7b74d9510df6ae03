// How this project starts GIMP: gimp-console (or GIMP with its interface)
// in batch mode with a private profile (gimp_profile.h) that holds the
// given plug-ins, evaluating the scripts and expressions in the order
// given, then quitting. The converter's GIMP engine, the test harness and
// the gimp-session program all start GIMP through this.
//
// GIMP 2.10 runs as  gimp-console-2.10 -i -d -f -b ... -b '(gimp-quit 0)'
// with GIMP2_DIRECTORY set and each plug-in in plug-ins/NAME; GIMP 3 as
// gimp-console-3.0 -i --batch-interpreter=plug-in-script-fu-eval -b ... --quit
// with GIMP3_DIRECTORY set and each plug-in in plug-ins/NAME/NAME. GIMP
// also gets its temporary folder (GIMP2_TEMPDIR, GIMP3_TEMPDIR) in the
// profile and XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME set to
// private folders.
#pragma once

#include <string>
#include <vector>

#include "gimp_launch/gimp_profile.h"

namespace rawyuv {

struct GimpSessionSpec {
  ProfileContents contents;  // the host, plug-ins, gimprc lines, files
  bool gui = false;          // GIMP with its interface (no splash) on $DISPLAY
  std::string console;       // "": gimp-console-2.10 / gimp-console-3.0 (gimp-2.10 / gimp-3.0 with gui)
  // Command words that reach the host, right before the console program
  // (e.g. the way into a chroot); the profile, the scripts and the files
  // they name must be at the same paths on both sides.
  std::vector<std::string> host_prefix;
  struct Step {
    bool script;       // (load "FILE"), else a Script-Fu expression
    std::string text;
  };
  std::vector<Step> batch;
  int timeout_seconds = 0;           // 0: none; else GIMP runs under timeout(1)
  std::string kept_profile;          // "": a temporary profile
  std::string temporary_parent;      // where a temporary one goes ("": $TMPDIR or /tmp)
  std::string cache_dir;             // "": the run's own
  std::vector<std::string> wrapper;  // what GIMP runs under, e.g. taskset -c 0-3
};

class GimpSession {
 public:
  // Checks the spec, makes (or reuses) the profile and works out GIMP's
  // command line and environment. A refusal or a profile in use leaves
  // nothing started.
  ProfileOutcome prepare(const GimpSessionSpec &spec, std::string *why);

  // The program and its arguments, for execvp.
  const std::vector<std::string> &argv() const { return argv_; }
  // `base` (NAME=VALUE entries) with GIMP's own variables set over it.
  std::vector<std::string> environment(const std::vector<std::string> &base) const;
  GimpProfile &profile() { return profile_; }

 private:
  GimpProfile profile_;
  std::vector<std::string> argv_;
  std::vector<std::string> variables_;
};

// This process's environment as NAME=VALUE entries.
std::vector<std::string> current_environment();
// True when `program` is an executable file in a folder of PATH.
bool program_on_path(const std::string &program);

}  // namespace rawyuv
