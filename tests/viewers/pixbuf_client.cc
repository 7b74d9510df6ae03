// A GdkPixbuf program, as viewers load pictures, for the viewer tests:
//
//   pixbuf_client file PICTURE OUT.ppm         gdk_pixbuf_new_from_file
//   pixbuf_client stream PICTURE OUT.ppm [N]   a GdkPixbufLoader for the MIME
//                                              type fed N bytes at a time (as
//                                              eog does; default 65536)
//   pixbuf_client info PICTURE                 gdk_pixbuf_get_file_info:
//                                              "FORMAT WIDTH HEIGHT"
//
// The pixels go out as a binary PPM. Exit status 1 with GdkPixbuf's error
// on standard error when the picture does not load.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

int failed(const char *what, GError *error) {
  std::fprintf(stderr, "pixbuf_client: %s: %s\n", what, error != nullptr ? error->message : "no picture");
  if (error != nullptr)
    g_error_free(error);
  return 1;
}

int write_ppm(GdkPixbuf *pixbuf, const char *out) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
  FILE *f = std::fopen(out, "wb");
  if (f == nullptr) {
    std::perror(out);
    return 1;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::vector<guchar> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    const guchar *from = pixels + size_t(y) * size_t(stride);
    for (int x = 0; x < width; ++x)
      std::memcpy(&row[size_t(x) * 3], from + size_t(x) * size_t(channels), 3);
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

int from_stream(const char *path, const char *out, size_t chunk) {
  GError *error = nullptr;
  GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_mime_type("image/x-yuv422", &error);
  if (loader == nullptr)
    return failed("no loader for image/x-yuv422", error);
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::perror(path);
    return 1;
  }
  std::vector<guchar> buffer(chunk);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, chunk, f)) > 0)
    if (!gdk_pixbuf_loader_write(loader, buffer.data(), got, &error)) {
      std::fclose(f);
      gdk_pixbuf_loader_close(loader, nullptr);
      return failed("write", error);
    }
  std::fclose(f);
  if (!gdk_pixbuf_loader_close(loader, &error))
    return failed("close", error);
  GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  const int status = pixbuf != nullptr ? write_ppm(pixbuf, out) : failed("close", nullptr);
  g_object_unref(loader);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 4 && std::strcmp(argv[1], "file") == 0) {
    GError *error = nullptr;
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(argv[2], &error);
    if (pixbuf == nullptr)
      return failed(argv[2], error);
    const int status = write_ppm(pixbuf, argv[3]);
    g_object_unref(pixbuf);
    return status;
  }
  if (argc >= 4 && std::strcmp(argv[1], "stream") == 0)
    return from_stream(argv[2], argv[3], argc >= 5 ? size_t(std::atol(argv[4])) : 65536);
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) {
    int width = 0, height = 0;
    GdkPixbufFormat *format = gdk_pixbuf_get_file_info(argv[2], &width, &height);
    if (format == nullptr)
      return failed(argv[2], nullptr);
    gchar *name = gdk_pixbuf_format_get_name(format);
    std::printf("%s %d %d\n", name, width, height);
    g_free(name);
    return 0;
  }
  std::fprintf(stderr, "usage: pixbuf_client file|stream PICTURE OUT.ppm [CHUNK] | info PICTURE\n");
  return 2;
}
