#include "convert/gimp_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool is_executable(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all = path;
  size_t at = 0;
  while (at <= all.size()) {
    size_t next = all.find(':', at);
    if (next == std::string::npos) next = all.size();
    if (is_executable(all.substr(at, next - at) + "/" + program)) return true;
    at = next + 1;
  }
  return false;
}

// The checkout this program belongs to: the build folder's parent, else
// the one it was built from.
std::vector<std::string> checkouts() {
  std::vector<std::string> found;
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string dir = self;
    dir = dir.substr(0, dir.find_last_of('/'));
    found.push_back(dir.substr(0, dir.find_last_of('/')));
  }
  found.push_back(RAWYUV_SOURCE_DIR);
  return found;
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
    _exit(127);
  }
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
  return geteuid() == 0 || std::system("sudo -n true > /dev/null 2>&1") == 0;
}

}  // namespace

bool find_gimp(const Options &options, GimpSetup *setup, std::string *why) {
  std::string checkout;
  for (const std::string &c : checkouts()) {
    if (is_executable(c + "/tools/gimp-session")) {
      checkout = c;
      break;
    }
  }
  if (checkout.empty()) {
    *why = "--gimp needs tools/gimp-session of this program's source tree, which is not here";
    return false;
  }
  setup->session = checkout + "/tools/gimp-session";
  setup->chroot_script = checkout + "/scripts/gimp3-chroot.sh";
  setup->host = options.gimp;
  const std::string config = config_home();
  if (options.gimp == 2) {
    if (!on_path("gimp-console-2.10")) {
      *why = "gimp-console-2.10 not found (Debian package 'gimp')";
      return false;
    }
    const std::string system_plugins = output_of({"gimptool-2.0", "--gimpplugindir"});
    setup->plugin = options.plugin.empty()
                        ? first_executable({checkout + "/build/plug-ins/file-raw-yuv-422",
                                            config + "/GIMP/2.10/plug-ins/file-raw-yuv-422/file-raw-yuv-422",
                                            config + "/GIMP/2.10/plug-ins/file-raw-yuv-422",
                                            system_plugins.empty() ? "" : system_plugins +
                                                "/plug-ins/file-raw-yuv-422/file-raw-yuv-422"})
                        : options.plugin;
    if (setup->plugin.empty()) {
      *why = "no plug-in found: build it with 'make', or give --plugin";
      return false;
    }
  } else {
    if (on_path("gimp-console-3.0")) {
      setup->plugin = options.plugin.empty()
                          ? first_executable({checkout + "/build/plug-ins3/file-raw-yuv-422",
                                              config + "/GIMP/3.0/plug-ins/file-raw-yuv-422/file-raw-yuv-422"})
                          : options.plugin;
    } else {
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
      setup->plugin = options.plugin.empty()
                          ? first_executable({checkout + "/build-gimp3/plug-ins3/file-raw-yuv-422"})
                          : options.plugin;
    }
    if (setup->plugin.empty()) {
      *why = "no GIMP 3 plug-in found: build it (scripts/gimp3-chroot.sh build . build-gimp3), or give --plugin";
      return false;
    }
  }
  if (!is_executable(setup->plugin)) {
    *why = "no plug-in executable at '" + setup->plugin + "'";
    return false;
  }
  return true;
}
