// One load of a picture as a viewer makes it, timed, with the memory it
// took: the process's peak resident memory over the load (the peak reset
// just before it, /proc/self/clear_refs) less what was resident before.
//
//   viewer_load_bench pixbuf-file PICTURE     gdk_pixbuf_new_from_file
//   viewer_load_bench pixbuf-stream PICTURE   a GdkPixbufLoader fed 64 KiB at a
//                                             time from the file (as eog loads)
//   viewer_load_bench qt PICTURE              QImageReader::read
//
// Prints "SECONDS PEAK-BYTES RGB-BYTES" (RGB-BYTES: width x height x 3).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>
#include <QImageReader>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

long status_kib(const char *key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, n, key) == 0)
      return std::stol(line.substr(n + 1));
  return -1;
}

void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

GdkPixbuf *pixbuf_stream(const char *path) {
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr)
    return nullptr;
  // eog names the type it found; a JPEG is found by its bytes.
  const bool raw = std::strstr(path, ".422") != nullptr;
  GdkPixbufLoader *loader = raw ? gdk_pixbuf_loader_new_with_mime_type("image/x-yuv422", nullptr)
               : gdk_pixbuf_loader_new();
  std::vector<guchar> buffer(65536);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
    gdk_pixbuf_loader_write(loader, buffer.data(), got, nullptr);
  std::fclose(f);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf != nullptr)
    g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: viewer_load_bench pixbuf-file|pixbuf-stream|qt PICTURE\n");
    return 2;
  }
  const std::string mode = argv[1];
  const char *path = argv[2];
  // The frameworks' lists of formats first, as a viewer has them before
  // its first picture.
  gdk_pixbuf_get_formats();
  QImageReader::supportedImageFormats();

  const long before = status_kib("VmRSS:");
  reset_peak();
  const auto start = std::chrono::steady_clock::now();
  long long width = 0, height = 0;
  GdkPixbuf *pixbuf = nullptr;
  QImage image;
  if (mode == "pixbuf-file" || mode == "pixbuf-stream") {
    pixbuf = mode == "pixbuf-file" ? gdk_pixbuf_new_from_file(path, nullptr) : pixbuf_stream(path);
    if (pixbuf != nullptr) {
      width = gdk_pixbuf_get_width(pixbuf);
      height = gdk_pixbuf_get_height(pixbuf);
    }
  } else if (mode == "qt") {
    QImageReader reader(QString::fromLocal8Bit(path));
    if (reader.read(&image)) {
      width = image.width();
      height = image.height();
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = status_kib("VmHWM:");
  if (width == 0) {
    std::fprintf(stderr, "viewer_load_bench: %s did not load %s\n", mode.c_str(), path);
    return 1;
  }
  std::printf("%.6f %lld %lld\n", seconds, (long long)(peak - before) * 1024, width * height * 3);
  if (pixbuf != nullptr)
    g_object_unref(pixbuf);
  return 0;
}
