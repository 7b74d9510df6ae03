// The gdk-pixbuf loader module through its vtable, as gdk-pixbuf calls it,
// with any bytes: whole files through load(FILE *), streams through
// begin_load / load_increment / stop_load in pieces of any size, with a
// size_func that keeps the size or asks for none (a size query). No crash;
// a picture exactly where the size gives a geometry, of that size and with
// the plug-in's pixels; an error otherwise; a size query makes no pixels.
//
// Input: a flags byte (bit 0: incremental; bit 1: the size_func answers
// 0 x 0), the piece size (16 bits, 0 taken as 1), a mode byte and the
// bytes (guessed_file_bytes).
#include <cstdio>
#include <cstring>
#include <vector>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>

#include "core/format/geometry_guess.h"
#include "fuzz_input.h"
#include "memory_file.h"
#include "guessed_file.h"

using namespace rawyuv;

extern "C" void fill_vtable(GdkPixbufModule *module);

namespace {

struct Seen {
  bool size_only = false;
  int sized_width = -1, sized_height = -1;
  GdkPixbuf *pixbuf = nullptr;
};

void size_func(gint *width, gint *height, gpointer data) {
  auto *seen = static_cast<Seen *>(data);
  seen->sized_width = *width;
  seen->sized_height = *height;
  if (seen->size_only)
    *width = *height = 0;
}

void prepared_func(GdkPixbuf *pixbuf, GdkPixbufAnimation *, gpointer data) {
  auto *seen = static_cast<Seen *>(data);
  FUZZ_CHECK(seen->pixbuf == nullptr, "prepared twice");
  seen->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
}

void updated_func(GdkPixbuf *, int, int, int, int, gpointer) {}

void check_picture(GdkPixbuf *pixbuf, const std::vector<uint8_t> &bytes, const Geometry &g) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  FUZZ_CHECK(width == picture_width(g) && height == picture_height(g), "%d x %d", width, height);
  FUZZ_CHECK(gdk_pixbuf_get_n_channels(pixbuf) == 3, "channels");
  const std::vector<uint8_t> expected = rawyuv_fuzz::reference_rgb(bytes, g);
  const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y)
    FUZZ_CHECK(std::memcmp(pixels + size_t(y) * size_t(stride), &expected[size_t(y) * size_t(width) * 3],
                           size_t(width) * 3) == 0,
               "row %d differs from the plug-in's", y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static GdkPixbufModule module = [] {
    GdkPixbufModule m{};
    fill_vtable(&m);
    return m;
  }();
  rawyuv_fuzz::FuzzInput in(data, size);
  const uint8_t flags = in.take<uint8_t>();
  size_t piece = in.take<uint16_t>();
  if (piece == 0)
    piece = 1;
  const uint8_t mode = in.take<uint8_t>();
  const std::vector<uint8_t> bytes = rawyuv_fuzz::guessed_file_bytes(mode, in);
  const GeometryGuess guess = guess_geometry(int64_t(bytes.size()));

  GError *error = nullptr;
  Seen seen;
  seen.size_only = (flags & 2) != 0;
  if ((flags & 1) == 0) {
    rawyuv_fuzz::MemoryFile &file = rawyuv_fuzz::memory_file();
    file.write(bytes.data(), bytes.size());
    FILE *f = std::fopen(file.path(), "rb");
    FUZZ_CHECK(f != nullptr, "cannot open the memory file");
    seen.pixbuf = module.load(f, &error);
    std::fclose(f);
  } else {
    gpointer context = module.begin_load(size_func, prepared_func, updated_func, &seen, &error);
    FUZZ_CHECK(context != nullptr, "no context");
    bool written = true;
    for (size_t at = 0; written && at < bytes.size(); at += piece)
      written = module.load_increment(context, bytes.data() + at,
                                      guint(std::min(piece, bytes.size() - at)), &error);
    FUZZ_CHECK(written, "a piece refused: %s", error != nullptr ? error->message : "?");
    const bool stopped = module.stop_load(context, &error);
    FUZZ_CHECK(stopped == guess.found(), "stop_load %d for a size the guess %s", int(stopped),
               guess.found() ? "fits" : "does not fit");
    if (guess.found()) {
      FUZZ_CHECK(seen.sized_width == picture_width(guess.geometry) &&
                     seen.sized_height == picture_height(guess.geometry),
                 "size_func told %d x %d", seen.sized_width, seen.sized_height);
      if (seen.size_only)
        FUZZ_CHECK(seen.pixbuf == nullptr, "pixels made for a size query");
    }
  }
  if (guess.found() && !(seen.size_only && (flags & 1) != 0)) {
    FUZZ_CHECK(seen.pixbuf != nullptr, "no picture: %s", error != nullptr ? error->message : "?");
    check_picture(seen.pixbuf, bytes, guess.geometry);
  }
  if (!guess.found()) {
    FUZZ_CHECK(seen.pixbuf == nullptr && error != nullptr &&
                   std::strstr(error->message, "fits no known geometry") != nullptr,
               "a size that fits nothing was not refused");
  }
  if (seen.pixbuf != nullptr)
    g_object_unref(seen.pixbuf);
  if (error != nullptr)
    g_error_free(error);
  return 0;
}
