/*
 * Answers GIMP's call for a preview of a raw file. run_thumbnail opens the file, decodes it into a
 * small RGB picture and copies that into the layer of a new image. The status of the decoded
 * Thumbnail steers the rest: DONE leads to the image with the full picture's measures, the others
 * to an execution error, which error_for words or leaves without a message.
 */
#include "gimp3/thumbnail_procedure.h"

#include <gegl.h>

#include "core/load/load_policy.h"
#include "core/texts/plugin_texts.h"
#include "core/thumbnail/thumbnail_decode.h"
#include "core/thumbnail/thumbnail_texts.h"
#include "gimp3/host.h"
#include "gimp3/layer_bands.h"

namespace rawyuv::gimp3 {

namespace {

GimpImage *thumbnail_image(const Thumbnail &t) {
  GimpLayer *layer = nullptr;
  GimpImage *image = new_rgb_image(t.width, t.height, &layer);
  if (image == nullptr)
    return nullptr;
  GeglBuffer *buffer = gimp_drawable_get_buffer(GIMP_DRAWABLE(layer));
  const GeglRectangle rect = {0, 0, t.width, t.height};
  // The pixels are packed, three bytes each: the automatic stride takes a row as width times 3
  // bytes, so a 128 x 96 thumbnail reads 36864 bytes from t.rgb.
  gegl_buffer_set(buffer, &rect, 0, babl_format("R'G'B' u8"), t.rgb.data(), GEGL_AUTO_ROWSTRIDE);
  // The pixels are synced back to GIMP's layer when the buffer is destroyed, so this must come
  // before the image is returned.
  g_object_unref(buffer);
  return image;
}

// Where the size fits no geometry or the size asked is out of range, the
// call fails without a message: no fault of the file, and GIMP shows no
// preview and no error.
GError *error_for(const InputFile &input, const Thumbnail &t, gint size,
                  const gchar *display_name) {
  if (t.status == ThumbnailStatus::NO_GEOMETRY || t.status == ThumbnailStatus::BAD_SIZE)
    return nullptr;
  // The refusal is dereferenced unchecked: input_refusal must have one to give whenever the decode
  // reports NOT_REGULAR.
  if (t.status == ThumbnailStatus::NOT_REGULAR)
    return error_of(*input_refusal(input, display_name));
  return error_of(thumbnail_failure(t, size, input.size(), display_name));
}

GimpValueArray *run_thumbnail(GimpProcedure *procedure, GFile *file, gint size,
                              GimpProcedureConfig * /*config*/, gpointer /*run_data*/) {
  const OwnedText path = local_path(file);
  const InputFile input = InputFile::open(path.get());
  const Thumbnail t = decode_thumbnail(input, size, ByteOrder::UYVY);
  GimpImage *image = t.status == ThumbnailStatus::DONE ? thumbnail_image(t) : nullptr;
  if (image == nullptr) {
    // Two ways lead here: the decode failed, or it was DONE and no image could be made. In the
    // second the status holds no failure to word, hence the fixed text.
    GError *error =
        t.status == ThumbnailStatus::DONE
            ? g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOMEM,
                                  "Could not create the thumbnail image")
            : error_for(input, t, size, gimp_file_get_utf8_name(file));
    return gimp_procedure_new_return_values(procedure, GIMP_PDB_EXECUTION_ERROR, error);
  }
  GimpValueArray *values = gimp_procedure_new_return_values(procedure, GIMP_PDB_SUCCESS, nullptr);
  // Value 0 holds the call's status, so the results start at 1.
  GIMP_VALUES_SET_IMAGE(values, 1, image);
  GIMP_VALUES_SET_INT(values, 2, gint(picture_width(t.geometry)));
  GIMP_VALUES_SET_INT(values, 3, gint(picture_height(t.geometry)));
  GIMP_VALUES_SET_ENUM(values, 4, GIMP_RGB_IMAGE);
  GIMP_VALUES_SET_INT(values, 5, 1);
  return values;
}

}  // namespace

GimpProcedure *make_thumbnail_procedure(GimpPlugIn *plug_in) {
  GimpProcedure *procedure = gimp_thumbnail_procedure_new(
      plug_in, texts::THUMB_PROC, GIMP_PDB_PROC_TYPE_PLUGIN, run_thumbnail, nullptr, nullptr);
  gimp_procedure_set_documentation(procedure, texts::THUMB_BLURB, texts::THUMB_HELP,
                                   texts::THUMB_PROC);
  gimp_procedure_set_attribution(procedure, texts::AUTHOR, texts::AUTHOR, texts::DATE);
  return procedure;
}

}  // namespace rawyuv::gimp3
