/*
 * Opens a file, picks a decoder by its first bytes and lets that decoder fill the picture.
 * read_picture() and reads_picture_kind() share reader_for(), so both recognise the same kinds;
 * the second decodes nothing. In read_picture() the open descriptor passes to a FILE, and from
 * then on closing the FILE closes it.
 */
#include "pictures/picture_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <glib/gstdio.h>

#include "pictures/jpeg_reader.h"
#include "pictures/picture_memory.h"
#include "pictures/png_reader.h"
#include "pictures/ppm_reader.h"
#include "pictures/tiff_reader.h"

namespace rawyuv {

namespace {

struct FileClose {
  void operator()(FILE *file) const { std::fclose(file); }
};

using ReadFn = bool (*)(FILE *, PictureMemory &, RgbPicture *, Reason *);

// The reader for the file's first bytes, or null.
ReadFn reader_for(const unsigned char *head, size_t bytes) {
  static const unsigned char PNG[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Each test checks the count first, since a short file leaves the rest of head unset.
  if (bytes >= sizeof PNG && std::memcmp(head, PNG, sizeof PNG) == 0)
    return read_png;
  if (bytes >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
    return read_jpeg;
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (bytes >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) &&
                      head[3] == 0) ||
                     (head[0] == 'M' && head[1] == 'M' && head[2] == 0 &&
                      (head[3] == 42 || head[3] == 43))))
    return read_tiff;
  // P6 and P5; the plain-text and bitmap kinds too, which it refuses by name.
  if (bytes >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
      g_ascii_isspace(head[2]))
    return read_ppm;
  return nullptr;
}

}  // namespace

bool read_picture(const char *path, RgbPicture *picture, Reason *why, MemoryHold *hold,
                  uint64_t extra_bytes) {
  gchar *display = g_filename_display_name(path);
  // Frees the name on each return. It is declared before the PictureMemory that keeps its pointer,
  // so it is destroyed after it.
  const std::unique_ptr<gchar, decltype(&g_free)> display_name(display, g_free);
  *picture = RgbPicture{};
  // Opened without waiting (a FIFO would block), then refused unless it
  // is a regular file.
  const int fd = g_open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    // Saved before close(), which may change errno.
    const int number = errno;
    if (fd >= 0)
      close(fd);
    *why = {g_file_error_from_errno(number),
            format_text("Could not open '%s' for reading: %s", display, g_strerror(number))};
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *why = {G_FILE_ERROR_INVAL,
            format_text("Could not open '%s' for reading: not a regular file", display)};
    return false;
  }
  // Non-blocking mode was wanted for the open alone; the decoders get an ordinary blocking
  // descriptor.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::unique_ptr<FILE, FileClose> file(fdopen(fd, "rb"));
  if (!file) {
    const int number = errno;
    // A failed fdopen() does not take the descriptor over, so it is still closed here.
    close(fd);
    *why = {g_file_error_from_errno(number),
            format_text("Could not read '%s': %s", display, g_strerror(number))};
    return false;
  }
  unsigned char head[8];
  const size_t bytes = std::fread(head, 1, sizeof head, file.get());
  const ReadFn read = reader_for(head, bytes);
  if (read == nullptr) {
    *why = {G_FILE_ERROR_FAILED,
            format_text("Could not read '%s': not a PNG, TIFF, JPEG or PPM file", display)};
    return false;
  }
  // The decoders start at byte 0 and see the signature again.
  std::rewind(file.get());
  // With a null hold the bytes are held inside this object and go back when the function returns.
  PictureMemory memory(display, static_cast<uint64_t>(st.st_size), extra_bytes, hold);
  return read(file.get(), memory, picture, why);
}

bool reads_picture_kind(const char *path) {
  const int fd = g_open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;
  unsigned char head[8];
  const ssize_t bytes = read(fd, head, sizeof head);
  close(fd);
  // The sign is tested before the cast, which would turn the -1 of a failed read, as on a
  // directory, into a huge count.
  return bytes > 0 && reader_for(head, static_cast<size_t>(bytes)) != nullptr;
}

}  // namespace rawyuv
