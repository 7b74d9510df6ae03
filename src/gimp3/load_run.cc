#include "gimp3/load_run.h"

#include <string>

#include "core/calls/run_mode.h"
#include "core/dialogs/dialog_layout.h"
#include "core/load/exact_values.h"
#include "core/texts/size_text.h"
#include "gimp3/arguments.h"
#include "gimp3/host.h"
#include "gimp3/image_layout_parasite.h"
#include "gimp3/load_image.h"
#include "gimp3/procedures.h"
#include "gimp3/ui/load_dialog.h"

namespace rawyuv::gimp3 {

namespace {

GimpValueArray *fail(GimpProcedure *procedure, GimpPDBStatusType status, GError *error) {
  return gimp_procedure_new_return_values(procedure, status, error);
}

// The geometry a call starts from. A non-interactive call that gives both
// width and height gets exactly that geometry; one that gives 0 (the
// default) gets the size guess. Last values and interactive calls start
// from the values GIMP kept, over which a size that fits a known geometry
// wins.
SettledGeometry starting_geometry(GimpRunMode run_mode, const Geometry &given,
                                  gint64 byte_count) {
  const bool exact = run_mode == GIMP_RUN_NONINTERACTIVE && has_size(given);
  return settle_geometry(given, byte_count, exact ? SizeRule::EXACT : SizeRule::GUESS_WINS);
}

// Whether the user chose, in an earlier load dialog of this procedure, to
// open files of a known size without it (the asking load has no such
// choice).
bool opens_known_sizes(GimpProcedureConfig *config, LoadDialogUse use) {
  if (use != LoadDialogUse::MAY_SKIP ||
      g_object_class_find_property(G_OBJECT_GET_CLASS(config), ARG_OPEN_KNOWN_SIZES) == nullptr)
    return false;
  gboolean open_known_sizes = FALSE;
  g_object_get(config, ARG_OPEN_KNOWN_SIZES, &open_known_sizes, nullptr);
  return open_known_sizes;
}

}  // namespace

GimpValueArray *run_load(GimpProcedure *procedure, GimpRunMode run_mode, GFile *file,
                         GimpMetadata * /*metadata*/, GimpMetadataLoadFlags *flags,
                         GimpProcedureConfig *config, gpointer run_data) {
  const auto dialog_use = static_cast<LoadDialogUse>(GPOINTER_TO_INT(run_data));
  *flags = GIMP_METADATA_LOAD_NONE;  // a raw file carries none
  const OwnedText path = local_path(file);
  const gchar *display_name = gimp_file_get_utf8_name(file);

  // The one look at the file of this call: every reader reads this input.
  const InputFile input = InputFile::open(path.get());
  const gint64 byte_count = examined_size(input, path.get());

  if (!known_run_mode(int32_t(run_mode)))
    return fail(procedure, GIMP_PDB_CALLING_ERROR, nullptr);
  // A name that cannot be examined, a folder or a pipe: refused in every
  // run mode, and before the dialog.
  if (const std::optional<Reason> refusal = input_refusal(input, display_name))
    return fail(procedure, GIMP_PDB_EXECUTION_ERROR, error_of(*refusal));
  LoadSettings settings = load_settings_of(config);
  // A script's values that the guess would drop without a word.
  if (run_mode == GIMP_RUN_NONINTERACTIVE)
    if (const std::optional<Reason> refusal = partial_values_refusal(
            settings.geometry, guess_geometry(byte_count), byte_count, display_name))
      return fail(procedure, GIMP_PDB_EXECUTION_ERROR, error_of(*refusal));

  const SettledGeometry settled = starting_geometry(run_mode, settings.geometry, byte_count);
  if (settled.guess)
    print_guess_miss(*settled.guess, byte_count);
  settings.geometry = settled.geometry;
  if (run_mode != GIMP_RUN_INTERACTIVE && !has_size(settings.geometry))
    return fail(procedure, GIMP_PDB_EXECUTION_ERROR,
                error_of(no_geometry_refusal(byte_count, LOAD_PROC, ArgumentWording::NAMED,
                                             display_name)));

  // A known size with the choice made: loaded at once, and the values GIMP
  // keeps stay those the user last confirmed.
  const bool known_size = settled.guess && settled.guess->found();
  if (run_mode == GIMP_RUN_INTERACTIVE && !(known_size && opens_known_sizes(config, dialog_use))) {
    if (!has_size(settings.geometry))
      settings.geometry = Geometry{DIALOG_DEFAULT_WIDTH, DIALOG_DEFAULT_HEIGHT, 1, 1};
    // The dialog opens on these; what the user confirms is loaded as it
    // is, and GIMP keeps it after a successful load.
    set_load_geometry(config, settings.geometry);
    if (GError *no_display = dialog_display_missing(display_name))
      return fail(procedure, GIMP_PDB_EXECUTION_ERROR, no_display);
    const std::string guess_note =
        settled.guess ? guess_miss_note(*settled.guess, byte_count) : std::string();
    if (!load_dialog(procedure, config, input, path.get(), guess_note))
      return fail(procedure, GIMP_PDB_CANCEL, nullptr);
    settings = load_settings_of(config);
  }

  GError *error = nullptr;
  GimpImage *image = load_image(input, settings, load_precision_of(config), display_name,
                                run_mode == GIMP_RUN_INTERACTIVE, &error);
  if (image == nullptr)
    return fail(procedure, GIMP_PDB_EXECUTION_ERROR, error);

  // The image's exports start from the layout it was loaded with.
  keep_image_layout(image, loaded_layout(settings.geometry, settings.order));
  GimpValueArray *values = gimp_procedure_new_return_values(procedure, GIMP_PDB_SUCCESS, nullptr);
  GIMP_VALUES_SET_IMAGE(values, 1, image);
  return values;
}

}  // namespace rawyuv::gimp3
