/*
 * Settles which GIMP, launcher and plug-in a run uses by probing the file system, PATH and a few
 * environment variables. This program's own folder comes first, because it decides whether the
 * launcher and the plug-in are looked for in a source tree or an installation; the launcher, the
 * GIMP and the plug-in are then checked in that order. The first missing piece ends the search
 * with its reason in *why, leaving the setup half filled, so the setup counts only after a true
 * return. The helpers that look for a path answer "" for absence.
 */
#include "convert/gimp_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// stat follows symbolic links, so a link to a program counts. The regular-file test keeps folders
// out, since X_OK on a folder means only that it may be searched.
bool is_executable(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all = path;
  size_t at = 0;
  // "/usr/bin:/bin" is cut into 0 to 8 and 9 to 13; at then becomes 14, past the size of 13, and
  // the loop ends.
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
  // readlink writes no terminator, so one byte of the buffer is held back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  const std::string path = self;
  return path.substr(0, path.find_last_of('/'));
}

// The source tree of a program in its build folder, which CMake names in
// yuv422-convert.tree there, relative to the folder; "" for an installed
// program.
std::string source_tree(const std::string &folder) {
  std::ifstream named(folder + "/yuv422-convert.tree");
  std::string relative;
  // A file that does not open makes getline fail too, so no file and an empty first line both mean
  // an installed program.
  if (!std::getline(named, relative) || relative.empty()) return "";
  return relative[0] == '/' ? relative : folder + "/" + relative;
}

// The order of the list is the precedence.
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
    // _exit skips the exit handlers and stdio buffers inherited from the parent; the status 127
    // makes the parent answer "".
    _exit(127);
  }
  // The parent's own write end must be closed before reading, or read would never see the end of
  // the pipe. Reading to the end before waitpid lets a child finish that prints more than the pipe
  // holds.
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
  // With -n, sudo fails where it would otherwise ask for a password.
  return geteuid() == 0 || std::system("sudo -n true > /dev/null 2>&1") == 0;
}

// GIMP's own plug-in folder, where the package installs the plug-in: GIMP
// loads it from there by itself.
std::string system_plugin(int host) {
#ifdef RAWYUV_GIMP2_PLUGIN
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

bool find_gimp(const Options &options, GimpSetup *setup, std::string *why) {
  const std::string folder = own_folder();
  const std::string checkout = source_tree(folder);
  if (!checkout.empty()) {
    setup->session = checkout + "/tools/gimp-session";
    setup->chroot_script = checkout + "/scripts/gimp3-chroot.sh";
  } else {
    setup->session = folder + "/" RAWYUV_SESSION_FROM_BINDIR "/gimp-session";
  }
  if (!is_executable(setup->session)) {
    *why = "--gimp needs gimp-session, which is not at '" + setup->session + "'";
    return false;
  }
  // A path in the source tree, "" for an installed program.
  auto in_tree = [&checkout](const std::string &path) { return checkout.empty() ? "" : checkout + "/" + path; };
  setup->host = options.gimp;
  const std::string config = config_home();
  // Looked up even with --plugin, because the last step compares the chosen plug-in with it.
  const std::string in_gimp = system_plugin(options.gimp);
  if (options.gimp == 2) {
    if (!on_path("gimp-console-2.10")) {
      *why = "gimp-console-2.10 not found (Debian package 'gimp')";
      return false;
    }
    setup->plugin = options.plugin.empty()
                        ? first_executable({in_tree("build/plug-ins/file-raw-yuv-422"),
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
                          ? first_executable({in_tree("build/plug-ins3/file-raw-yuv-422"),
                                              config + "/GIMP/3.0/plug-ins/file-raw-yuv-422/file-raw-yuv-422",
                                              in_gimp})
                          : options.plugin;
    } else {
      // chroot_script is set only for a source tree. For an installed program it is empty, this
      // test fails, and RAWYUV_CHROOT is not looked at either.
      if (is_executable(setup->chroot_script) && may_enter_chroot()) {
        const char *given = std::getenv("RAWYUV_CHROOT");
        setup->chroot_dir = given != nullptr && *given ? given : output_of({setup->chroot_script, "path"});
      }
      if (setup->chroot_dir.empty() || !is_executable(setup->chroot_dir + "/usr/bin/gimp-console-3.0")) {
        *why = "no GIMP 3 here: neither gimp-console-3.0 nor this project's chroot "
               "(scripts/gimp3-chroot.sh ensure, as root)";
        return false;
      }
      setup->in_chroot = true;
      // Only the chroot's own build is a candidate here, not the profile or the folder of a GIMP
      // outside it.
      setup->plugin = options.plugin.empty()
                          ? first_executable({in_tree("build-gimp3/plug-ins3/file-raw-yuv-422")})
                          : options.plugin;
    }
    if (setup->plugin.empty()) {
      *why = "no GIMP 3 plug-in found: build it (scripts/gimp3-chroot.sh build . build-gimp3), or give --plugin";
      return false;
    }
  }
  // first_executable has tested what it found, so this matters for a path given with --plugin.
  if (!is_executable(setup->plugin)) {
    *why = "no plug-in executable at '" + setup->plugin + "'";
    return false;
  }
  // A copy of GIMP's own in the profile would make two of it.
  setup->plugin_in_gimp = !setup->in_chroot && setup->plugin == in_gimp;
  return true;
}
