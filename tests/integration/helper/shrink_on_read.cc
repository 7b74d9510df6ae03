// A test shim, preloaded into GIMP and its plug-ins (LD_PRELOAD) by the
// fault tests, and into the converter by its tool tests: it makes a file
// shrink between the reader's size check and its read. The loader opens
// its input once, checks the size it examined on that descriptor, and then
// reads it by offset (pread), on the main thread and in each decoder
// worker. When a process reads with pread from, or maps (mmap), a
// descriptor of one of the files named in RAWYUV_SHRINK_FILE (paths
// separated by ':'), the file is first cut to RAWYUV_SHRINK_TO bytes; then
// the real read or mapping goes on (the pages of a mapping past the new
// end are SIGBUS). Cutting again to the same size changes nothing, so
// every read may cut. With RAWYUV_SHRINK_AT_READ set, a plain read() of
// such a descriptor that reaches past RAWYUV_SHRINK_TO cuts too (a reader
// that reads on, as libtiff does unmapped, after its header was read whole).
// The definitions below must be the plain symbols, not fortified or 64-bit
// redirections of them.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// True when `fd` is one of the named files (the same file, by device and
// inode, whatever path it was opened by); *path is then its name.
bool named(int fd, const char **path_out, size_t *length_out) {
  const char *list = getenv("RAWYUV_SHRINK_FILE");
  struct stat opened;
  if (list == nullptr || *list == '\0' || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
    return false;
  for (const char *at = list;;) {
    const char *end = strchr(at, ':');
    const size_t entry = end != nullptr ? size_t(end - at) : strlen(at);
    char path[4096];
    struct stat st;
    if (entry < sizeof path) {
      memcpy(path, at, entry);
      path[entry] = '\0';
      if (stat(path, &st) == 0 && st.st_dev == opened.st_dev && st.st_ino == opened.st_ino) {
        *path_out = at;
        *length_out = entry;
        return true;
      }
    }
    if (end == nullptr)
      return false;
    at = end + 1;
  }
}

void shrink_if_named(int fd) {
  const char *at = nullptr;
  size_t length = 0;
  const char *size = getenv("RAWYUV_SHRINK_TO");
  const int saved_errno = errno;
  if (size != nullptr && named(fd, &at, &length)) {
    char path[4096];
    memcpy(path, at, length);
    path[length] = '\0';
    if (truncate(path, strtoll(size, nullptr, 10)) != 0)
      fprintf(stderr, "shrink_on_read: cannot cut %s: %s\n", path, strerror(errno));
  }
  errno = saved_errno;
}

using ReadFn = ssize_t (*)(int, void *, size_t);
using PreadFn = ssize_t (*)(int, void *, size_t, off_t);
using MmapFn = void *(*)(void *, size_t, int, int, int, off_t);

template <typename Fn>
Fn next(const char *name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void *buffer, size_t count) {
  static const auto real = next<ReadFn>("read");
  static const bool cuts = getenv("RAWYUV_SHRINK_AT_READ") != nullptr;
  const char *size = getenv("RAWYUV_SHRINK_TO");
  if (cuts && size != nullptr) {
    const int saved_errno = errno;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    errno = saved_errno;
    if (at >= 0 && at + off_t(count) > strtoll(size, nullptr, 10))
      shrink_if_named(fd);
  }
  return real(fd, buffer, count);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset) {
  static const auto real = next<PreadFn>("pread");
  shrink_if_named(fd);
  return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void *buffer, size_t count, off_t offset) {
  static const auto real = next<PreadFn>("pread64");
  shrink_if_named(fd);
  return real(fd, buffer, count, offset);
}

void *mmap(void *at, size_t length, int protection, int flags, int fd, off_t offset) {
  static const auto real = next<MmapFn>("mmap");
  if (fd >= 0)
    shrink_if_named(fd);
  return real(at, length, protection, flags, fd, offset);
}

void *mmap64(void *at, size_t length, int protection, int flags, int fd, off_t offset) {
  static const auto real = next<MmapFn>("mmap64");
  if (fd >= 0)
    shrink_if_named(fd);
  return real(at, length, protection, flags, fd, offset);
}

}  // extern "C"
