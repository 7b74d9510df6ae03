/*
 * Probes PATH, the file system, the environment and a few helper commands for a usable GIMP and
 * its plug-in, and fills a GimpSetup with the result. find_gimp reads the build folder's notes
 * once and hands them to find_host, which looks first for the console program (or the chroot that
 * holds it), then for the plug-in, and gives up with a reason at the first thing missing. The
 * lookups answer "" for "not found", so they can be chained without error codes. The setup is
 * complete only when true comes back.
 */
#include "convert/gimp/gimp_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace rawyuv::convert {

namespace {

bool is_executable(const std::string &path) {
  struct stat st;
  // The regular-file test keeps folders out: a folder one may enter passes X_OK too, and
  // find_host's candidate plug-ins/file-raw-yuv-422 is a folder when the plug-in sits in a
  // subfolder of its own.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all = path;
  size_t at = 0;
  // With <= the piece after the last colon gets its turn: for "/usr/bin:/bin" (13 characters) `at`
  // goes 0, 9, then 14, which ends the loop.
  while (at <= all.size()) {
    size_t next = all.find(':', at);
    if (next == std::string::npos) next = all.size();
    if (is_executable(all.substr(at, next - at) + "/" + program)) return true;
    at = next + 1;
  }
  return false;
}

// This program's folder, "" when unknown.
std::string own_folder() {
  char self[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  const std::string path = self;
  return path.substr(0, path.find_last_of('/'));
}

// What the build folder of a program that runs from it has beside it
// (yuv422-convert.build, written by CMake, never installed): "KEY PATH"
// lines naming the build's own plug-ins and the GIMP 3 chroot's script.
// Empty for an installed program.
struct BuildPlaces {
  std::string gimp2_plugin, gimp3_plugin, chroot_script;
};

BuildPlaces build_places(const std::string &folder) {
  BuildPlaces places;
  std::ifstream named(folder + "/yuv422-convert.build");
  for (std::string line; std::getline(named, line);) {
    // Split at the first blank only, so the path may hold blanks itself; a line without one is
    // skipped.
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank), path = line.substr(blank + 1);
    if (key == "gimp2-plugin") places.gimp2_plugin = path;
    else if (key == "gimp3-plugin") places.gimp3_plugin = path;
    else if (key == "gimp3-chroot-script") places.chroot_script = path;
  }
  return places;
}

std::string first_executable(const std::vector<std::string> &candidates) {
  for (const std::string &c : candidates)
    if (!c.empty() && is_executable(c)) return c;
  return "";
}

// The output of a command without a shell, or "" when it fails.
std::string output_of(const std::vector<std::string> &argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    close(pipe_fds[0]);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit, unlike exit, leaves alone the stdio buffers copied from the parent. The 127 ends up
    // as "" below, like other failures.
    _exit(127);
  }
  // The parent's copy of the write end has to go first, or read would never see the end of the
  // output. Reading up to that end before waitpid matters too: a child blocked on a full pipe
  // would never exit.
  close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string config_home() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg) return xdg;
  const char *home = std::getenv("HOME");
  return home != nullptr && *home ? std::string(home) + "/.config" : "";
}

bool may_enter_chroot() {
  // -n makes sudo fail instead of asking for a password, so the search never stops at a prompt;
  // root skips the question.
  return geteuid() == 0 || std::system("sudo -n true > /dev/null 2>&1") == 0;
}

// GIMP's own plug-in folder, where the package installs the plug-in: GIMP
// loads it from there by itself.
std::string system_plugin(int host) {
#ifdef RAWYUV_GIMP2_PLUGIN
  // A path fixed at build time wins, and gimptool-2.0 is then not run.
  if (host == 2) return RAWYUV_GIMP2_PLUGIN;
#endif
#ifdef RAWYUV_GIMP3_PLUGIN
  if (host == 3) return RAWYUV_GIMP3_PLUGIN;
#endif
  if (host != 2) return "";
  const std::string folder = output_of({"gimptool-2.0", "--gimpplugindir"});
  return folder.empty() ? "" : folder + "/plug-ins/file-raw-yuv-422/file-raw-yuv-422";
}

}  // namespace

namespace {

// `host`'s GIMP and plug-in into `setup`, or false with the reason.
bool find_host(int host, const Options &options, const BuildPlaces &build, GimpSetup *setup,
               std::string *why) {
  *setup = GimpSetup{};
  // Filled from scratch, so nothing of a failed GIMP 3 try carries over into the GIMP 2 try that
  // find_gimp makes next.
  setup->host = host;
  setup->chroot_script = build.chroot_script;
  const std::string config = config_home();
  const std::string in_gimp = system_plugin(host);
  if (host == 2) {
    if (!on_path("gimp-console-2.10")) {
      *why = "gimp-console-2.10 not found (Debian package 'gimp')";
      return false;
    }
    // A --plugin path is taken unchecked here and tested at the end of the function. Otherwise the
    // build's own plug-in comes before the user's profile, and that before GIMP's own folder.
    setup->plugin = options.plugin.empty()
                        ? first_executable({build.gimp2_plugin,
                                            config + "/GIMP/2.10/plug-ins/file-raw-yuv-422/file-raw-yuv-422",
                                            config + "/GIMP/2.10/plug-ins/file-raw-yuv-422", in_gimp})
                        : options.plugin;
    if (setup->plugin.empty()) {
      *why = "no plug-in found: build it with 'make', or give --plugin";
      return false;
    }
  } else {
    if (on_path("gimp-console-3.0")) {
      setup->plugin = options.plugin.empty()
                          ? first_executable({build.gimp3_plugin,
                                              config + "/GIMP/3.0/plug-ins/file-raw-yuv-422/file-raw-yuv-422",
                                              in_gimp})
                          : options.plugin;
    } else {
      // The script test comes first: without a script path it fails, and sudo is not run at all.
      if (is_executable(setup->chroot_script) && may_enter_chroot()) {
        const char *given = std::getenv("RAWYUV_CHROOT");
        setup->chroot_dir = given != nullptr && *given ? given : output_of({setup->chroot_script, "path"});
      }
      // The chroot's GIMP is tested from outside, by prefixing its folder. An empty folder has to
      // be refused first, since the path would then name this system's own /usr/bin.
      if (setup->chroot_dir.empty() || !is_executable(setup->chroot_dir + "/usr/bin/gimp-console-3.0")) {
        // Only a program in its build folder knows of the chroot.
        *why = build.chroot_script.empty()
                   ? "gimp-console-3.0 not found (Debian package 'gimp', version 3)"
                   : "no GIMP 3 here: neither gimp-console-3.0 nor this project's chroot "
                     "(scripts/gimp3-chroot.sh ensure, as root)";
        return false;
      }
      setup->in_chroot = true;
      // Inside the chroot only the build's plug-in is a candidate; the profile and GIMP's folder
      // out here belong to another GIMP.
      setup->plugin = options.plugin.empty() ? first_executable({build.gimp3_plugin}) : options.plugin;
    }
    if (setup->plugin.empty()) {
      *why = setup->in_chroot ? "no GIMP 3 plug-in found: build it (scripts/gimp3-chroot.sh build . build-gimp3), "
                                "or give --plugin"
                              : "no GIMP 3 plug-in found: build or install it, or give --plugin";
      return false;
    }
  }
  if (!is_executable(setup->plugin)) {
    *why = "no plug-in executable at '" + setup->plugin + "'";
    return false;
  }
  // A copy of GIMP's own in the profile would make two of it.
  setup->plugin_in_gimp = !setup->in_chroot && setup->plugin == in_gimp;
  return true;
}

}  // namespace

bool find_gimp(const Options &options, GimpSetup *setup, std::string *why) {
  const BuildPlaces build = build_places(own_folder());
  if (options.gimp != 0) return find_host(options.gimp, options, build, setup, why);
  if (!options.plugin.empty()) {
    *why = "--plugin is one GIMP's: give --gimp 2 or --gimp 3 with it";
    return false;
  }
  // The newest GIMP that has the plug-in.
  std::string why_not_3;
  if (find_host(3, options, build, setup, &why_not_3)) return true;
  // When both tries fail, the GIMP 2.10 reason is the one reported; why_not_3 is dropped.
  return find_host(2, options, build, setup, why);
}

}  // namespace rawyuv::convert
