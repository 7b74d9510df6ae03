// A test shim, preloaded into the converter (LD_PRELOAD) by its tool
// tests: the process is killed (SIGKILL) at once after it links a file to
// a hidden name (".NAME.XXXXXX"), the one moment in a save between a
// finished replacement's name and its rename over the target. So a kill
// -9 comes for certain at the moment that could leave a whole picture
// under a hidden name. Nothing this process starts has the shim: it takes
// itself out of the environment when it is loaded.
// The definitions below must be the plain symbols, not fortified
// redirections of them.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

using LinkatFn = int (*)(int, const char *, int, const char *, int);

__attribute__((constructor)) void leave_the_environment() { unsetenv("LD_PRELOAD"); }

bool hidden(const char *path) {
  const char *slash = strrchr(path, '/');
  return (slash != nullptr ? slash[1] : path[0]) == '.';
}

}  // namespace

extern "C" int linkat(int from_folder, const char *from, int to_folder, const char *to, int flags) {
  static const auto real = reinterpret_cast<LinkatFn>(dlsym(RTLD_NEXT, "linkat"));
  const int linked = real(from_folder, from, to_folder, to, flags);
  if (linked == 0 && hidden(to))
    kill(getpid(), SIGKILL);
  return linked;
}
