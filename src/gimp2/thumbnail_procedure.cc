#include "gimp2/thumbnail_procedure.h"

#include <optional>

#include "core/load/load_policy.h"
#include "core/texts/plugin_texts.h"
#include "core/thumbnail/thumbnail_decode.h"
#include "core/thumbnail/thumbnail_texts.h"
#include "gimp2/host.h"
#include "gimp2/preview_load.h"

namespace rawyuv::gimp2 {

namespace {

// libgimp takes the tables as non-const pointers; it only reads them.
GimpParamDef thumb_args[] = {
    {GIMP_PDB_STRING, const_cast<gchar *>("filename"),
     const_cast<gchar *>("The name of the file to load")},
    {GIMP_PDB_INT32, const_cast<gchar *>("thumb-size"),
     const_cast<gchar *>("Preferred thumbnail size")},
};

GimpParamDef thumb_return_vals[] = {
    {GIMP_PDB_IMAGE, const_cast<gchar *>("image"), const_cast<gchar *>("Thumbnail image")},
    {GIMP_PDB_INT32, const_cast<gchar *>("image-width"),
     const_cast<gchar *>("Width of full-sized image")},
    {GIMP_PDB_INT32, const_cast<gchar *>("image-height"),
     const_cast<gchar *>("Height of full-sized image")},
    {GIMP_PDB_INT32, const_cast<gchar *>("image-type"),
     const_cast<gchar *>("Type of full-sized image")},
    {GIMP_PDB_INT32, const_cast<gchar *>("num-layers"),
     const_cast<gchar *>("Number of layers in full-sized image")},
};

// Two arguments and five values now. The counts follow the tables, but run_thumbnail fills its
// slots by position, so a row added or moved there needs the same change here.
constexpr int THUMB_PARAM_COUNT = G_N_ELEMENTS(thumb_args);
constexpr int THUMB_VALUE_COUNT = G_N_ELEMENTS(thumb_return_vals);

// The thumbnail as an image of one layer, or -1.
gint32 thumbnail_image(const Thumbnail &t) {
  gint32 layer = -1;
  const gint32 image = new_rgb_image(t.width, t.height, &layer);
  if (image == -1)
    return -1;
  GimpDrawable *drawable = gimp_drawable_get(layer);
  GimpPixelRgn region;
  // TRUE marks the tiles as changed, so that the flush sends them to GIMP; FALSE writes to the
  // drawable itself, not to its shadow tiles.
  gimp_pixel_rgn_init(&region, drawable, 0, 0, t.width, t.height, TRUE, FALSE);
  gimp_pixel_rgn_set_rect(&region, t.rgb.data(), 0, 0, t.width, t.height);
  gimp_drawable_flush(drawable);
  gimp_drawable_detach(drawable);
  return image;
}

// Why there is no thumbnail, as a message for GIMP to show: none where the
// size fits no geometry or the size asked is out of range, which is no
// fault of the file (GIMP then shows no preview, and no error).
std::optional<Reason> message_for(const InputFile &input, const Thumbnail &t, gint32 size,
                                  const gchar *display_name) {
  if (t.status == ThumbnailStatus::NOT_REGULAR)
    return input_refusal(input, display_name);
  if (t.status == ThumbnailStatus::NO_GEOMETRY || t.status == ThumbnailStatus::BAD_SIZE)
    return std::nullopt;
  return thumbnail_failure(t, size, input.size(), display_name);
}

}  // namespace

void install_thumbnail_procedure(const gchar *load_procedure) {
  gimp_install_procedure(texts::THUMB_PROC, texts::THUMB_BLURB, texts::THUMB_HELP, texts::AUTHOR,
                         texts::AUTHOR, texts::DATE, nullptr, nullptr, GIMP_PLUGIN,
                         THUMB_PARAM_COUNT, THUMB_VALUE_COUNT, thumb_args, thumb_return_vals);
  gimp_register_thumbnail_loader(load_procedure, texts::THUMB_PROC);
}

void run_thumbnail(gint nparams, const GimpParam *param, gint *nreturn_vals,
                   GimpParam **return_vals) {
  static GimpParam values[1 + THUMB_VALUE_COUNT];
  *return_vals = values;
  *nreturn_vals = 1;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
  if (nparams != THUMB_PARAM_COUNT || param[0].data.d_string == nullptr)
    return;

  const gchar *filename = param[0].data.d_string;
  const gint32 size = param[1].data.d_int32;
  const InputFile input = InputFile::open(filename);
  const Thumbnail t = decode_thumbnail(input, size, ByteOrder::UYVY);
  // GIMP's Open dialog loads the whole file next: that load must not take
  // the kept values for a size that gives no geometry.
  if (t.status == ThumbnailStatus::NO_GEOMETRY)
    note_preview_without_geometry(filename);
  const gint32 image = t.status == ThumbnailStatus::DONE ? thumbnail_image(t) : -1;
  if (image == -1) {
    values[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
    const std::optional<Reason> why =
        t.status == ThumbnailStatus::DONE
            ? Reason{G_FILE_ERROR_NOMEM, "Could not create the thumbnail image"}
            : message_for(input, t, size, gimp_filename_to_utf8(filename));
    if (why) {
      // The message must outlive the call; the process ends soon after.
      *nreturn_vals = 2;
      values[1].type = GIMP_PDB_STRING;
      values[1].data.d_string = g_strdup(why->message.c_str());
    }
    return;
  }
  *nreturn_vals = 1 + THUMB_VALUE_COUNT;
  values[0].data.d_status = GIMP_PDB_SUCCESS;
  values[1].type = GIMP_PDB_IMAGE;
  values[1].data.d_image = image;
  const gint32 full[] = {gint32(picture_width(t.geometry)), gint32(picture_height(t.geometry)),
                         GIMP_RGB_IMAGE, 1};
  for (int i = 0; i < 4; ++i) {
    values[2 + i].type = GIMP_PDB_INT32;
    values[2 + i].data.d_int32 = full[i];
  }
}

}  // namespace rawyuv::gimp2
