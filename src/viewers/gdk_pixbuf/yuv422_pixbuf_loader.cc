// The gdk-pixbuf loader module of raw 4:2:2 pictures: eog, Ristretto,
// gdk-pixbuf-thumbnailer and every program that loads through GdkPixbuf
// open .422 files with it, found by the MIME type's globs (the files have
// no header to sniff).
//
// Two ways in. gdk_pixbuf_new_from_file hands the open file to `load`: its
// size is the file's, so the picture is decoded straight into the pixbuf
// by the plug-in's decoders. GdkPixbufLoader (eog, the size queries, the
// scaled loads) feeds bytes through load_increment and never says how many
// will come, and without a header nothing in the first bytes tells the
// geometry: the bytes are kept, and at stop_load, where the stream's size
// is known, the size is given (size_func: a size query stops there, with
// no pixels made) and the picture is converted in the kept bytes' own
// memory. No state is shared between loads, so the module is thread-safe.
#include <cstdio>
#include <memory>
#include <string>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "viewers/common/descriptor_input.h"
#include "viewers/common/stream_picture.h"
#include "viewers/common/viewer_picture.h"

using namespace rawyuv;
using namespace rawyuv::viewers;

namespace {

struct IncrementalLoad {
  GdkPixbufModuleSizeFunc size_func;
  GdkPixbufModulePreparedFunc prepared_func;
  GdkPixbufModuleUpdatedFunc updated_func;
  gpointer user_data;
  StreamPicture stream;
};

void fail(GError **error, GdkPixbufError code, const std::string &message) {
  g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
}

GdkPixbuf *load(FILE *file, GError **error) {
  std::string why;
  const std::unique_ptr<DescriptorInput> input = DescriptorInput::examine(fileno(file), &why);
  if (!input) {
    fail(error, GDK_PIXBUF_ERROR_FAILED, why);
    return nullptr;
  }
  const ViewerGeometry found = viewer_geometry(input->size());
  if (!found.found()) {
    fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, found.error);
    return nullptr;
  }
  const Geometry &g = found.geometry;
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, int(picture_width(g)),
                                     int(picture_height(g)));
  if (pixbuf == nullptr) {
    fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "Not enough memory for the picture");
    return nullptr;
  }
  why = decode_whole_picture(*input, g, gdk_pixbuf_get_pixels(pixbuf),
                             gdk_pixbuf_get_rowstride(pixbuf), viewer_processors());
  if (!why.empty()) {
    g_object_unref(pixbuf);
    fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, why);
    return nullptr;
  }
  return pixbuf;
}

gpointer begin_load(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                    GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError **) {
  return new IncrementalLoad{size_func, prepared_func, updated_func, user_data, {}};
}

gboolean load_increment(gpointer context, const guchar *bytes, guint count, GError **error) {
  auto *load = static_cast<IncrementalLoad *>(context);
  std::string why;
  if (load->stream.append(bytes, count, &why))
    return TRUE;
  fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, why);
  return FALSE;
}

void unmap_pixels(guchar *pixels, gpointer mapped) {
  RgbBlock::unmap(pixels, GPOINTER_TO_SIZE(mapped));
}

gboolean stop_load(gpointer context, GError **error) {
  const std::unique_ptr<IncrementalLoad> load(static_cast<IncrementalLoad *>(context));
  const ViewerGeometry found = viewer_geometry(load->stream.size());
  if (!found.found()) {
    fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, found.error);
    return FALSE;
  }
  const int width = int(picture_width(found.geometry));
  const int height = int(picture_height(found.geometry));
  // The caller may ask for another size (GdkPixbufLoader scales the
  // picture afterwards) or for none: a query of the size alone.
  int asked_width = width, asked_height = height;
  if (load->size_func != nullptr)
    load->size_func(&asked_width, &asked_height, load->user_data);
  if (asked_width == 0 || asked_height == 0)
    return TRUE;

  FinishedPicture picture = load->stream.finish();
  if (!picture.error.empty()) {
    fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, picture.error);
    return FALSE;
  }
  const size_t mapped = picture.rgb.mapped();
  GdkPixbuf *pixbuf =
      gdk_pixbuf_new_from_data(picture.rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height,
                               width * 3, unmap_pixels, GSIZE_TO_POINTER(mapped));
  if (pixbuf == nullptr) {
    fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "Not enough memory for the picture");
    return FALSE;
  }
  picture.rgb.release();
  if (load->prepared_func != nullptr)
    load->prepared_func(pixbuf, nullptr, load->user_data);
  if (load->updated_func != nullptr)
    load->updated_func(pixbuf, 0, 0, width, height, load->user_data);
  g_object_unref(pixbuf);
  return TRUE;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module) {
  module->load = load;
  module->begin_load = begin_load;
  module->load_increment = load_increment;
  module->stop_load = stop_load;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info) {
  // No signature: the files have no header; the MIME type's globs find them.
  static GdkPixbufModulePattern signature[] = {{nullptr, nullptr, 0}};
  static const gchar *mime_types[] = {"image/x-yuv422", nullptr};
  static const gchar *extensions[] = {"422", "uyvy", "yuyv", "yuv-422", nullptr};
  info->name = const_cast<gchar *>("yuv422");
  info->signature = signature;
  info->description = const_cast<gchar *>("Raw YUV 4:2:2 picture (MagicLantern silent picture)");
  info->mime_types = const_cast<gchar **>(mime_types);
  info->extensions = const_cast<gchar **>(extensions);
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = const_cast<gchar *>("GPL");
}

}  // extern "C"
