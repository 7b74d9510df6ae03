/*
 * Turns the description of one GIMP run into a command line and an environment that the caller
 * executes itself; nothing here starts a process. prepare() first checks the spec and builds
 * GIMP's arguments, then has its GimpProfile make or reuse the folders, and last joins the command
 * words and the variables that name those folders. argv() and environment() are meant for use
 * after prepare() has returned READY. With a temporary profile the session must outlive GIMP,
 * since its destruction removes the folders.
 */
#include "gimp_launch/gimp_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "gimp_launch/scheme_string.h"

extern char **environ;

namespace rawyuv {

namespace fs = std::filesystem;

namespace {

bool has_control_characters(const std::string &text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

std::string default_console(int host, bool gui) {
  if (host == 3) return gui ? "gimp-3.0" : "gimp-console-3.0";
  return gui ? "gimp-2.10" : "gimp-console-2.10";
}

}  // namespace

// A name with a slash is tested as a path and PATH is not searched, as exec does it.
bool program_on_path(const std::string &program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char *path = std::getenv("PATH");
  std::string all = path != nullptr ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= all.size()) {
    size_t next = all.find(':', at);
    if (next == std::string::npos) next = all.size();
    const std::string candidate = all.substr(at, next - at) + "/" + program;
    struct stat st;
    // next > at skips empty entries. For "/usr/bin:/bin", `at` goes 0, 9, 14 and the loop ends, as
    // 14 is past the size 13.
    if (next > at && stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
    at = next + 1;
  }
  return false;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  for (char **e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

// The checks that need no folder come first, so that their refusals leave nothing on disk.
ProfileOutcome GimpSession::prepare(const GimpSessionSpec &spec, std::string *why) {
  const int host = spec.contents.host;
  if (host != 2 && host != 3) {
    *why = "the host is GIMP 2 or 3, not " + std::to_string(host);
    return ProfileOutcome::REFUSED;
  }
  if (spec.batch.empty()) {
    *why = "nothing to run: give a script or an expression";
    return ProfileOutcome::REFUSED;
  }
  const std::string console = spec.console.empty() ? default_console(host, spec.gui) : spec.console;
  // Behind a prefix the console lives on the other side, where it cannot be
  // looked for from here.
  if (spec.host_prefix.empty() && !program_on_path(console)) {
    *why = console + " not found (GIMP 2.10: Debian package 'gimp'; GIMP 3: give a host prefix for its chroot)";
    return ProfileOutcome::REFUSED;
  }
  std::vector<std::string> args = {spec.gui ? "-s" : "-i"};
  if (host == 3) args.push_back("--batch-interpreter=plug-in-script-fu-eval");
  else args.insert(args.end(), {"-d", "-f"});
  for (const GimpSessionSpec::Step &step : spec.batch) {
    if (!step.script) {
      // The expression is one argument of its own and no shell reads it, so it needs no quoting.
      args.insert(args.end(), {"-b", step.text});
      continue;
    }
    std::error_code ignored;
    // Made absolute against this process's working folder: a.scm given in /w is loaded as /w/a.scm
    // wherever GIMP runs.
    const std::string path = fs::absolute(step.text, ignored).string();
    if (has_control_characters(path)) {
      *why = "a script name with control characters: '" + path + "'";
      return ProfileOutcome::REFUSED;
    }
    args.insert(args.end(), {"-b", "(load " + scheme_string(path) + ")"});
  }
  // Must stay the last batch step: without it GIMP would go on running after the scripts.
  if (host == 3) args.push_back("--quit");
  else args.insert(args.end(), {"-b", "(gimp-quit 0)"});

  const char *tmp = std::getenv("TMPDIR");
  const std::string parent = !spec.temporary_parent.empty() ? spec.temporary_parent
                             : tmp != nullptr && *tmp     ? tmp
                                                          : "/tmp";
  const ProfileOutcome outcome = spec.kept_profile.empty()
                                     ? profile_.make_temporary(parent, spec.contents, why)
                                     : profile_.keep_in(spec.kept_profile, spec.contents, why);
  if (outcome != ProfileOutcome::READY) return outcome;
  const std::string root = profile_.root();
  std::error_code error;
  const std::string cache = spec.cache_dir.empty() ? root + "/cache" : spec.cache_dir;
  // Comes after the profile because the default cache lies under its root.
  fs::create_directories(cache, error);
  if (!fs::is_directory(cache)) {
    *why = "cannot make the cache folder '" + cache + "'";
    return ProfileOutcome::REFUSED;
  }

  argv_.clear();
  // Each part runs the next, so timeout stands outermost: timeout --kill-after=10 60 taskset -c
  // 0-3 chroot /srv/trixie gimp-console-3.0 -i ...
  if (spec.timeout_seconds > 0)
    argv_ = {"timeout", "--kill-after=10", std::to_string(spec.timeout_seconds)};
  argv_.insert(argv_.end(), spec.wrapper.begin(), spec.wrapper.end());
  argv_.insert(argv_.end(), spec.host_prefix.begin(), spec.host_prefix.end());
  argv_.push_back(console);
  argv_.insert(argv_.end(), args.begin(), args.end());

  const std::string gimp = host == 3 ? "GIMP3" : "GIMP2";
  // The root is absolute already; the cache may be a relative path from the caller, so it is
  // resolved here, once it exists.
  variables_ = {gimp + "_DIRECTORY=" + root + "/profile",
                // GIMP's and its plug-ins' temporary files (else in $TMPDIR/gimp).
                gimp + "_TEMPDIR=" + root + "/profile/tmp",
                "XDG_CONFIG_HOME=" + root + "/config",
                "XDG_CACHE_HOME=" + fs::canonical(cache, error).string(),
                "XDG_DATA_HOME=" + root + "/data"};
  return ProfileOutcome::READY;
}

std::vector<std::string> GimpSession::environment(const std::vector<std::string> &base) const {
  std::vector<std::string> entries;
  for (const std::string &entry : base) {
    bool replaced = false;
    // The comparison includes the "=": XDG_DATA_HOME= matches in its first 14 characters, while
    // XDG_DATA_DIRS= is kept. Dropping the old entry avoids two values for one name.
    for (const std::string &own : variables_)
      replaced = replaced || entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), variables_.begin(), variables_.end());
  return entries;
}

}  // namespace rawyuv
