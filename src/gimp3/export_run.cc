#include "gimp3/export_run.h"

#include <cstdio>
#include <optional>

#include "core/format/geometry_guess.h"
#include "core/format/read_back.h"
#include "core/save/encode_picture.h"
#include "gimp3/arguments.h"
#include "gimp3/export_image.h"
#include "gimp3/host.h"
#include "gimp3/procedures.h"
#include "gimp3/ui/export_dialog.h"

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

// A file that a load by extension would read as another geometry: say so,
// and how to load it as written.
void print_read_back(const ExportSettings &settings, gint64 width, gint64 height,
                     const gchar *display_name) {
  const Geometry written = save_geometry(guint32(width), guint32(height), settings.across,
                                         settings.down);
  const std::optional<Geometry> read_as = read_back_geometry(written);
  if (!read_as)
    return;
  fputs(read_back_console_line(written, *read_as, settings.order, LOAD_PROC, display_name,
                               ArgumentWording::NAMED)
            .c_str(),
        stdout);
  fflush(stdout);
}

}  // namespace

GimpValueArray *run_export(GimpProcedure *procedure, GimpRunMode run_mode, GimpImage *image,
                           GFile *file, GimpExportOptions *options, GimpMetadata * /*metadata*/,
                           GimpProcedureConfig *config, gpointer /*run_data*/) {
  if (run_mode != GIMP_RUN_INTERACTIVE && run_mode != GIMP_RUN_NONINTERACTIVE &&
      run_mode != GIMP_RUN_WITH_LAST_VALS)
    return gimp_procedure_new_return_values(procedure, GIMP_PDB_CALLING_ERROR, nullptr);

  const ExportImage exported(options, image);
  GimpDrawable *drawable = exported.drawable();
  if (drawable == nullptr)
    return gimp_procedure_new_return_values(
        procedure, GIMP_PDB_EXECUTION_ERROR,
        g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_FAILED, "The image has no layer to write"));

  const OwnedText path = local_path(file);
  const gchar *display_name = gimp_file_get_utf8_name(file);
  if (path == nullptr)
    return gimp_procedure_new_return_values(
        procedure, GIMP_PDB_EXECUTION_ERROR,
        g_error_new(G_FILE_ERROR, G_FILE_ERROR_NOENT, "Could not open '%s' for writing: %s",
                    display_name, "not a local file"));
  ExportSettings settings = export_settings_of(config);

  // Where the picture is a known HiRes shape, its matrix is taken, except
  // where a script gave one.
  const gint64 width = gimp_drawable_get_width(drawable);
  const gint64 height = gimp_drawable_get_height(drawable);
  const gint64 bytes_to_write = width * height * 2;
  const GeometryGuess guess = guess_geometry(bytes_to_write);
  print_guess_miss(guess, bytes_to_write);
  if (run_mode != GIMP_RUN_NONINTERACTIVE && guess.found() &&
      picture_width(guess.geometry) == width && picture_height(guess.geometry) == height) {
    settings.across = guess.geometry.across;
    settings.down = guess.geometry.down;
  }

  if (run_mode == GIMP_RUN_INTERACTIVE) {
    // The dialog opens on these; GIMP keeps what the user confirms after a
    // successful export.
    set_export_matrix(config, settings.across, settings.down);
    if (GError *no_display = dialog_display_missing(display_name))
      return gimp_procedure_new_return_values(procedure, GIMP_PDB_EXECUTION_ERROR, no_display);
    if (!export_dialog(procedure, config, image))
      return gimp_procedure_new_return_values(procedure, GIMP_PDB_CANCEL, nullptr);
    settings = export_settings_of(config);
  }

  GError *error = nullptr;
  const GimpPDBStatusType status = export_image(drawable, path.get(), display_name, settings,
                                                run_mode == GIMP_RUN_INTERACTIVE, &error);
  if (status == GIMP_PDB_SUCCESS)
    print_read_back(settings, width, height, display_name);
  return gimp_procedure_new_return_values(procedure, status, error);
}
