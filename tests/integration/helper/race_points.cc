// A test shim, preloaded into GIMP and its plug-ins (LD_PRELOAD) by the race
// tests: it acts the races out at the plug-in's own calls, so that the
// moment each race needs comes for certain, however fast the machine is.
//
// - The swap: when the plug-in (the executable named RAWYUV_RACE_PLUGIN)
//   opens the file that is under the name RAWYUV_SWAP_NAME, the other of
//   the two files RAWYUV_SWAP_FIRST and RAWYUV_SWAP_SECOND is put under the
//   name at once (a hard link, RAWYUV_SWAP_NEXT, renamed over it): whatever
//   the load reads after its open, the name holds the other picture by
//   then, and the next load opens that one.
// - The pause: when the plug-in writes to a file in the folder
//   RAWYUV_PAUSE_FOLDER that holds RAWYUV_PAUSE_AT bytes or more, it writes
//   its process id and that size into the file RAWYUV_PAUSE_SIGNAL and
//   stops there for good, for the test to kill it.
// The definitions below must be the plain symbols, not fortified or 64-bit
// redirections of them.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char *env(const char *name) {
  const char *value = getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// True in the plug-in's own processes.
bool in_plugin() {
  static const int answer = [] {
    const char *plugin = env("RAWYUV_RACE_PLUGIN");
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (plugin == nullptr || n <= 0)
      return 0;
    exe[n] = '\0';
    const char *base = strrchr(exe, '/');
    return strcmp(base != nullptr ? base + 1 : exe, plugin) == 0 ? 1 : 0;
  }();
  return answer == 1;
}

bool same_file(const struct stat &a, const char *path) {
  struct stat b;
  return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void swap_if_opened(int fd) {
  const char *name = env("RAWYUV_SWAP_NAME"), *first = env("RAWYUV_SWAP_FIRST"),
             *second = env("RAWYUV_SWAP_SECOND"), *next = env("RAWYUV_SWAP_NEXT");
  struct stat opened;
  if (fd < 0 || name == nullptr || first == nullptr || second == nullptr || next == nullptr ||
      !in_plugin() || fstat(fd, &opened) != 0 || !same_file(opened, name))
    return;
  const char *other = same_file(opened, first) ? second : first;
  if (link(other, next) != 0 || rename(next, name) != 0)
    fprintf(stderr, "race_points: cannot put %s under %s: %s\n", other, name, strerror(errno));
}

// The descriptor an open gave, after the swap, with the open's errno.
int swapped_if_opened(int fd) {
  const int saved_errno = errno;
  swap_if_opened(fd);
  errno = saved_errno;
  return fd;
}

void pause_if_far_enough(int fd) {
  const char *folder = env("RAWYUV_PAUSE_FOLDER"), *at = env("RAWYUV_PAUSE_AT"),
             *signal_file = env("RAWYUV_PAUSE_SIGNAL");
  struct stat st;
  if (folder == nullptr || at == nullptr || signal_file == nullptr || !in_plugin() ||
      fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < strtoll(at, nullptr, 10))
    return;
  char link_path[64], opened[4096];
  snprintf(link_path, sizeof link_path, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link_path, opened, sizeof opened - 1);
  const size_t length = strlen(folder);
  if (n <= 0 || size_t(n) <= length)
    return;
  opened[n] = '\0';
  if (strncmp(opened, folder, length) != 0 || opened[length] != '/')
    return;
  FILE *signal = fopen(signal_file, "w");
  if (signal != nullptr) {
    fprintf(signal, "%ld %lld\n", long(getpid()), static_cast<long long>(st.st_size));
    fclose(signal);
  }
  for (;;)
    pause();
}

template <typename Fn>
Fn next_symbol(const char *name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char *, int, ...);
using OpenatFn = int (*)(int, const char *, int, ...);
using WriteFn = ssize_t (*)(int, const void *, size_t);

mode_t mode_argument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int))
                                                                     : 0;
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...) {
  static const auto real = next_symbol<OpenFn>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = real(path, flags, mode);
  return swapped_if_opened(fd);
}

int open64(const char *path, int flags, ...) {
  static const auto real = next_symbol<OpenFn>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = real(path, flags, mode);
  return swapped_if_opened(fd);
}

int openat(int dir, const char *path, int flags, ...) {
  static const auto real = next_symbol<OpenatFn>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = real(dir, path, flags, mode);
  return swapped_if_opened(fd);
}

int openat64(int dir, const char *path, int flags, ...) {
  static const auto real = next_symbol<OpenatFn>("openat64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = real(dir, path, flags, mode);
  return swapped_if_opened(fd);
}

ssize_t write(int fd, const void *data, size_t bytes) {
  static const auto real = next_symbol<WriteFn>("write");
  const int saved_errno = errno;
  pause_if_far_enough(fd);
  errno = saved_errno;
  return real(fd, data, bytes);
}

}  // extern "C"
