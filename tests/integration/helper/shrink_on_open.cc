// A test shim, preloaded into GIMP and its plug-ins (LD_PRELOAD) by the
// fault tests: it makes a file shrink between the loader's size check and
// its read. When a process opens one of the files named in
// RAWYUV_SHRINK_FILE (paths separated by ':') for reading, the file is
// first cut to RAWYUV_SHRINK_TO bytes; then the real open goes on.
//
// The loader checks the size with stat and reads through fopen, on the
// main thread and in each decoder worker; open and open64 are caught too,
// so that a build whose stdio or sanitizer opens files another way still
// meets the cut. Cutting again to the same size changes nothing, so every
// open may cut.
// The definitions below must be the plain symbols, not fortified or 64-bit
// redirections of them.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool named(const char *path) {
  const char *list = getenv("RAWYUV_SHRINK_FILE");
  if (path == nullptr || list == nullptr || *list == '\0')
    return false;
  const size_t length = strlen(path);
  for (const char *at = list;;) {
    const char *end = strchr(at, ':');
    const size_t entry = end != nullptr ? size_t(end - at) : strlen(at);
    if (entry == length && strncmp(at, path, length) == 0)
      return true;
    if (end == nullptr)
      return false;
    at = end + 1;
  }
}

void shrink_if_named(const char *path, bool for_reading) {
  if (!for_reading || !named(path))
    return;
  const char *size = getenv("RAWYUV_SHRINK_TO");
  if (size == nullptr)
    return;
  const int saved_errno = errno;
  if (truncate(path, strtoll(size, nullptr, 10)) != 0)
    fprintf(stderr, "shrink_on_open: cannot cut %s: %s\n", path, strerror(errno));
  errno = saved_errno;
}

bool mode_reads_only(const char *mode) {
  return mode != nullptr && mode[0] == 'r' && strchr(mode, '+') == nullptr;
}

bool flags_read_only(int flags) { return (flags & O_ACCMODE) == O_RDONLY; }

// open's third argument is there only when the flags create a file.
mode_t creation_mode(int flags, va_list args) {
  if ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE)
    return 0;
  return static_cast<mode_t>(va_arg(args, int));
}

using OpenFn = int (*)(const char *, int, ...);

template <typename Fn>
Fn next(const char *name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

FILE *fopen(const char *path, const char *mode) {
  static const auto real = next<FILE *(*)(const char *, const char *)>("fopen");
  shrink_if_named(path, mode_reads_only(mode));
  return real(path, mode);
}

FILE *fopen64(const char *path, const char *mode) {
  static const auto real = next<FILE *(*)(const char *, const char *)>("fopen64");
  shrink_if_named(path, mode_reads_only(mode));
  return real(path, mode);
}

int open(const char *path, int flags, ...) {
  static const auto real = next<OpenFn>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = creation_mode(flags, args);
  va_end(args);
  shrink_if_named(path, flags_read_only(flags));
  return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  static const auto real = next<OpenFn>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = creation_mode(flags, args);
  va_end(args);
  shrink_if_named(path, flags_read_only(flags));
  return real(path, flags, mode);
}

}  // extern "C"
