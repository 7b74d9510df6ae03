// The one entry through which GIMP calls both procedures: settles the
// settings by run mode, hands them to the loader or the writer and turns
// the outcome into the PDB status and return values.
#include <cstdio>

#include "core/format/geometry_guess.h"
#include "core/load/input_file.h"
#include "core/load/load_policy.h"
#include "gimp2/entry.h"
#include "gimp2/host.h"
#include "gimp2/load_image.h"
#include "gimp2/procedures.h"
#include "gimp2/save_image.h"
#include "gimp2/settings.h"
#include "gimp2/settings_store.h"
#include "gimp2/ui/dialog_display.h"
#include "gimp2/ui/load_dialog.h"
#include "gimp2/ui/save_dialog.h"

namespace {

// Tile cache size when no geometry is known yet.
constexpr guint64 FALLBACK_BAND_WIDTH = 3000;
constexpr guint64 FALLBACK_BAND_HEIGHT = 2;

// The geometry the load dialog opens with when nothing fits the file: the
// size of its preview, one picture.
constexpr gint32 DIALOG_DEFAULT_WIDTH = 350;
constexpr gint32 DIALOG_DEFAULT_HEIGHT = 233;

struct CallResult {
  GimpPDBStatusType status = GIMP_PDB_SUCCESS;
  GError *error = nullptr;
  gint32 image_id = -1;  // set by a successful load
};

// A batch GIMP may run without any display; the dialog cannot be shown then,
// and the call says so instead of ending the plug-in.
bool display_for_dialog(const gchar *filename, CallResult &result) {
  if (dialog_display_available())
    return true;
  result.status = GIMP_PDB_EXECUTION_ERROR;
  g_set_error(&result.error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
              "Could not open a display for the dialog of '%s'; without one, call with "
              "RUN-NONINTERACTIVE or RUN-WITH-LAST-VALS",
              filename != nullptr ? gimp_filename_to_utf8(filename) : "");
  return false;
}

// A save with last values while none are stored would need the dialog to
// ask for them; without a display, say what does work instead.
void refuse_last_values_without_store(const gchar *filename, CallResult &result) {
  result.status = GIMP_PDB_EXECUTION_ERROR;
  g_set_error(&result.error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
              "Could not save '%s' with the last values: no values are stored yet, and without "
              "a display no dialog can ask for them; save once interactively, or call with "
              "RUN-NONINTERACTIVE and the parameters raw-type, subimages-x and subimages-y",
              filename != nullptr ? gimp_filename_to_utf8(filename) : "");
}

void print_guess_miss(const GeometryGuess &guess, gint64 byte_count) {
  fputs(guess_miss_line(guess, byte_count).c_str(), stdout);
}

// Shows the load dialog over the load's opened input.
void run_load_dialog(RawYuvVals &vals, const InputFile &input, const gchar *filename,
                     CallResult &result) {
  if (vals.width == 0 || vals.height == 0) {
    vals.width = DIALOG_DEFAULT_WIDTH;
    vals.height = DIALOG_DEFAULT_HEIGHT;
    vals.subimages_x = 1;
    vals.subimages_y = 1;
  }
  if (display_for_dialog(filename, result) && !load_dialog(&vals, input))
    result.status = GIMP_PDB_CANCEL;
}

void load_path(GimpRunMode run_mode, const GimpParam *param, RawYuvContext &ctx,
               CallResult &result) {
  RawYuvVals &vals = *ctx.vals;
  const gchar *filename = param[1].data.d_string;

  fetch_stored_vals(LOAD_PROC, &vals);
  ctx.interactive = run_mode == GIMP_RUN_INTERACTIVE;

  // The one look at the file of this call: every reader reads this input.
  const InputFile input = InputFile::open(filename);
  const gint64 byte_count = examined_size(input, filename);

  const SettledGeometry settled =
      settle_geometry(geometry_of(vals), byte_count, SizeRule::GUESS_WINS);
  if (settled.guess)
    print_guess_miss(*settled.guess, byte_count);
  set_geometry(&vals, settled.geometry);

  // One band of the picture: its whole width by one sub-image's height.
  if (vals.width > 0)
    set_tile_cache(guint64(vals.width) * vals.subimages_x, guint64(vals.height));
  else
    set_tile_cache(FALLBACK_BAND_WIDTH, FALLBACK_BAND_HEIGHT);

  if (run_mode != GIMP_RUN_INTERACTIVE && run_mode != GIMP_RUN_NONINTERACTIVE &&
      run_mode != GIMP_RUN_WITH_LAST_VALS) {
    result.status = GIMP_PDB_CALLING_ERROR;
    return;
  }
  // A name that cannot be examined, a folder or a pipe: refused in every
  // run mode, and before the dialog.
  if (const std::optional<Reason> refusal =
          input_refusal(input, filename != nullptr ? gimp_filename_to_utf8(filename) : "")) {
    result.status = GIMP_PDB_EXECUTION_ERROR;
    g_set_error_literal(&result.error, G_FILE_ERROR, refusal->code, refusal->message.c_str());
    return;
  }
  if (run_mode == GIMP_RUN_INTERACTIVE) {
    run_load_dialog(vals, input, filename, result);
    if (result.status != GIMP_PDB_SUCCESS)
      return;
  }

  result.image_id = load_image(ctx, input, filename, &result.error);
  if (result.image_id == -1) {
    result.status = GIMP_PDB_EXECUTION_ERROR;
    return;
  }
  if (run_mode == GIMP_RUN_INTERACTIVE) {
    vals.valid = 1;
    store_vals(LOAD_PROC, vals);
  }
}

void save_path(GimpRunMode run_mode, gint nparams, const GimpParam *param, RawYuvContext &ctx,
               CallResult &result) {
  RawYuvVals &vals = *ctx.vals;

  fetch_stored_vals(SAVE_PROC, &vals);
  ctx.interactive = run_mode == GIMP_RUN_INTERACTIVE;

  const gint32 image_id = param[1].data.d_image;
  const gint32 drawable_id = param[2].data.d_drawable;
  const gchar *filename = nparams > 3 ? param[3].data.d_string : nullptr;
  const gint64 drawable_width = gimp_drawable_width(drawable_id);
  const gint64 drawable_height = gimp_drawable_height(drawable_id);
  const gint64 bytes_to_write = drawable_width * drawable_height * 2;

  // Where the drawable is a known HiRes shape, its matrix is taken.
  const GeometryGuess guess = guess_geometry(bytes_to_write);
  print_guess_miss(guess, bytes_to_write);
  if (guess.found() && picture_width(guess.geometry) == drawable_width &&
      picture_height(guess.geometry) == drawable_height)
    set_geometry(&vals, guess.geometry);

  // Last values, but none stored: the dialog asks for them.
  const bool nothing_stored = run_mode == GIMP_RUN_WITH_LAST_VALS && vals.valid != 1;
  if (nothing_stored)
    run_mode = GIMP_RUN_INTERACTIVE;

  const bool known_mode = run_mode == GIMP_RUN_INTERACTIVE ||
                          run_mode == GIMP_RUN_NONINTERACTIVE ||
                          run_mode == GIMP_RUN_WITH_LAST_VALS;
  if (!known_mode || nparams != SAVE_PARAM_COUNT) {
    result.status = GIMP_PDB_CALLING_ERROR;
    return;
  }
  switch (run_mode) {
    case GIMP_RUN_INTERACTIVE:
      if (nothing_stored && !dialog_display_available()) {
        refuse_last_values_without_store(filename, result);
        return;
      }
      if (!display_for_dialog(filename, result))
        return;
      if (!save_dialog(&vals, filename, image_id, drawable_id)) {
        result.status = GIMP_PDB_CANCEL;
        return;
      }
      // Confirmed values are kept even when writing then fails.
      vals.valid = 1;
      store_vals(SAVE_PROC, vals);
      break;
    case GIMP_RUN_NONINTERACTIVE:
      vals.raw_type = param[5].data.d_int32 == RAW_TYPE_YUYV ? RAW_TYPE_YUYV : RAW_TYPE_UYVY;
      vals.subimages_x = clamp_subimages(param[6].data.d_int32);
      vals.subimages_y = clamp_subimages(param[7].data.d_int32);
      break;
    default:  // last values, as fetched and guessed
      break;
  }
  result.status = save_image(ctx, filename, image_id, drawable_id, &result.error);
}

}  // namespace

void run(const gchar *name, gint nparams, const GimpParam *param, gint *nreturn_vals,
         GimpParam **return_vals) {
  // libgimp sends these to GIMP after run() has returned.
  static GimpParam values[2];
  *nreturn_vals = 1;
  *return_vals = values;
  values[0].type = GIMP_PDB_STATUS;

  CallResult result;
  const GimpRunMode run_mode =
      nparams > 0 ? static_cast<GimpRunMode>(param[0].data.d_int32) : GimpRunMode(-1);
  RawYuvVals vals = fresh_vals(query_num_processors());
  RawYuvContext ctx = {&vals, false};

  if (g_strcmp0(name, LOAD_PROC) == 0 && nparams >= 2)
    load_path(run_mode, param, ctx, result);
  else if (g_strcmp0(name, SAVE_PROC) == 0 && nparams >= 3)
    save_path(run_mode, nparams, param, ctx, result);
  else
    result.status = GIMP_PDB_CALLING_ERROR;

  if (result.status == GIMP_PDB_SUCCESS && result.image_id != -1) {
    *nreturn_vals = 2;
    values[1].type = GIMP_PDB_IMAGE;
    values[1].data.d_image = result.image_id;
  } else if (result.status != GIMP_PDB_SUCCESS && result.error != nullptr) {
    // The message must outlive run(): libgimp reads it afterwards. The
    // process ends soon after, so the one string is not freed.
    *nreturn_vals = 2;
    values[1].type = GIMP_PDB_STRING;
    values[1].data.d_string = g_strdup(result.error->message);
  }
  g_clear_error(&result.error);
  values[0].data.d_status = result.status;
}
