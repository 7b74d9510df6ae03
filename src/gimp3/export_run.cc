#include "gimp3/export_run.h"

#include <cstdio>
#include <optional>

#include "core/calls/run_mode.h"
#include "core/format/geometry_guess.h"
#include "core/save/encode_picture.h"
#include "core/save/export_start.h"
#include "core/texts/read_back.h"
#include "gimp3/arguments.h"
#include "gimp3/export_image.h"
#include "gimp3/host.h"
#include "gimp3/image_layout_parasite.h"
#include "gimp3/procedures.h"
#include "gimp3/ui/export_dialog.h"

namespace rawyuv::gimp3 {

static_assert(GIMP_RUN_INTERACTIVE == RUN_INTERACTIVE &&
                  GIMP_RUN_NONINTERACTIVE == RUN_NONINTERACTIVE &&
                  GIMP_RUN_WITH_LAST_VALS == RUN_WITH_LAST_VALS,
              "GIMP's run modes are the core's numbers");

namespace {

// GIMP's copy of the image for the export, deleted when the call ends.
class ExportImage {
 public:
  ExportImage(GimpExportOptions *options, GimpImage *image) : image_(image) {
    made_ = gimp_export_options_get_image(options, &image_) == GIMP_EXPORT_EXPORT;
  }
  ~ExportImage() {
    if (made_)
      gimp_image_delete(image_);
  }
  ExportImage(const ExportImage &) = delete;
  ExportImage &operator=(const ExportImage &) = delete;

  // The one layer of the flattened copy.
  GimpDrawable *drawable() const {
    GimpLayer **layers = gimp_image_get_layers(image_);
    GimpDrawable *first = layers != nullptr && layers[0] != nullptr ? GIMP_DRAWABLE(layers[0])
                                                                    : nullptr;
    g_free(layers);
    return first;
  }

 private:
  GimpImage *image_;
  bool made_ = false;
};

// The byte order and matrix an interactive or last-values export starts
// from: what the image remembers, else the known shape's matrix or 1 x 1
// with the byte order GIMP kept (never another image's matrix).
void settle_starting_layout(GimpProcedureConfig *config, const std::optional<ImageLayout> &memory,
                            const GeometryGuess &guess, gint64 width, gint64 height) {
  const Layout start =
      starting_layout(memory, guess, width, height, export_settings_of(config).order);
  set_export_layout(config, start);
}

GimpValueArray *failure(GimpProcedure *procedure, GimpPDBStatusType status, GError *error) {
  return gimp_procedure_new_return_values(procedure, status, error);
}

}  // namespace

GimpValueArray *run_export(GimpProcedure *procedure, GimpRunMode run_mode, GimpImage *image,
                           GFile *file, GimpExportOptions *options, GimpMetadata * /*metadata*/,
                           GimpProcedureConfig *config, gpointer /*run_data*/) {
  if (!known_run_mode(int32_t(run_mode)))
    return failure(procedure, GIMP_PDB_CALLING_ERROR, nullptr);

  const ExportImage exported(options, image);
  GimpDrawable *drawable = exported.drawable();
  if (drawable == nullptr)
    return failure(procedure, GIMP_PDB_EXECUTION_ERROR,
                   g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_FAILED,
                                       "The image has no layer to write"));

  const OwnedText path = local_path(file);
  const gchar *display_name = gimp_file_get_utf8_name(file);
  if (path == nullptr)
    return failure(procedure, GIMP_PDB_EXECUTION_ERROR,
                   g_error_new(G_FILE_ERROR, G_FILE_ERROR_NOENT,
                               "Could not open '%s' for writing: %s", display_name,
                               "not a local file"));

  const gint64 width = gimp_drawable_get_width(drawable);
  const gint64 height = gimp_drawable_get_height(drawable);
  const std::optional<ImageLayout> memory = image_layout_of(image);
  const GeometryGuess guess = guess_geometry(width * height * 2);
  print_guess_miss(guess, width * height * 2);
  // A script's own call writes exactly its arguments.
  if (run_mode != GIMP_RUN_NONINTERACTIVE)
    settle_starting_layout(config, memory, guess, width, height);

  if (run_mode == GIMP_RUN_INTERACTIVE) {
    if (GError *no_display = dialog_display_missing(display_name))
      return failure(procedure, GIMP_PDB_EXECUTION_ERROR, no_display);
    // GIMP keeps what the user confirms after a successful export.
    if (!export_dialog(procedure, config, image, memory ? memory->loaded : std::nullopt))
      return failure(procedure, GIMP_PDB_CANCEL, nullptr);
  }
  const ExportSettings settings = export_settings_of(config);

  GError *error = nullptr;
  const GimpPDBStatusType status = export_image(drawable, path.get(), display_name, settings,
                                                run_mode == GIMP_RUN_INTERACTIVE, &error);
  if (status == GIMP_PDB_SUCCESS) {
    const Geometry written =
        save_geometry(guint32(width), guint32(height), settings.across, settings.down);
    keep_image_layout(image, exported_layout(memory, written, settings.order));
    // A file that a load by extension would read as another geometry: say
    // so, and how to load it as written (in the dialogs' words for a user
    // of them, else as the call a script makes).
    fputs(save_read_back_line(written, settings.order, LOAD_PROC, display_name,
                              run_mode == GIMP_RUN_INTERACTIVE ? ArgumentWording::DIALOG
                                                               : ArgumentWording::NAMED)
              .c_str(),
          stdout);
    fflush(stdout);
  }
  return gimp_procedure_new_return_values(procedure, status, error);
}

}  // namespace rawyuv::gimp3
