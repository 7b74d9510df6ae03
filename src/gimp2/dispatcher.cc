// The one entry through which GIMP calls both procedures: settles the
// settings by run mode, hands them to the loader or the writer and turns
// the outcome into the PDB status and return values.
#include <cerrno>
#include <cstdio>

#include <glib/gstdio.h>

#include "format/layout.h"
#include "load/load_image.h"
#include "plugin/entry.h"
#include "plugin/host.h"
#include "plugin/procedures.h"
#include "plugin/settings.h"
#include "plugin/settings_store.h"
#include "save/save_image.h"
#include "ui/dialog_display.h"
#include "ui/load_dialog.h"
#include "ui/save_dialog.h"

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

// Only a regular file can hold a picture: a folder would open and read as
// nothing, and opening a pipe would wait for a writer for ever. A name that
// does not exist passes here; opening it later says so.
bool input_is_regular_file(const gchar *filename, CallResult &result) {
  GStatBuf st;
  if (filename == nullptr || g_stat(filename, &st) != 0 || S_ISREG(st.st_mode))
    return true;
  result.status = GIMP_PDB_EXECUTION_ERROR;
  g_set_error(&result.error, G_FILE_ERROR,
              S_ISDIR(st.st_mode) ? G_FILE_ERROR_ISDIR : G_FILE_ERROR_FAILED,
              "Could not open '%s' for reading: %s", gimp_filename_to_utf8(filename),
              S_ISDIR(st.st_mode) ? g_strerror(EISDIR) : "not a regular file");
  return false;
}

// Shows the load dialog over the file, held open for its preview.
void run_load_dialog(RawYuvContext &ctx, const gchar *filename, CallResult &result) {
  RawYuvVals &vals = *ctx.vals;
  if (vals.width == 0 || vals.height == 0) {
    vals.width = DIALOG_DEFAULT_WIDTH;
    vals.height = DIALOG_DEFAULT_HEIGHT;
    vals.subimages_x = 1;
    vals.subimages_y = 1;
  }
  if (!input_is_regular_file(filename, result))
    return;
  errno = ENOENT;  // what a missing name reports
  ctx.fp = filename != nullptr ? g_fopen(filename, "rb") : nullptr;
  if (ctx.fp == nullptr) {
    const int saved_errno = errno;
    result.status = GIMP_PDB_EXECUTION_ERROR;
    g_set_error(&result.error, G_FILE_ERROR, g_file_error_from_errno(saved_errno),
                "Could not open '%s' for reading: %s",
                filename != nullptr ? gimp_filename_to_utf8(filename) : "",
                g_strerror(saved_errno));
    return;
  }
  if (display_for_dialog(filename, result) && !load_dialog(&ctx, filename))
    result.status = GIMP_PDB_CANCEL;
  fclose(ctx.fp);
  ctx.fp = nullptr;
}

void load_path(GimpRunMode run_mode, const GimpParam *param, RawYuvContext &ctx,
               CallResult &result) {
  RawYuvVals &vals = *ctx.vals;
  const gchar *filename = param[1].data.d_string;

  fetch_stored_vals(LOAD_PROC, &vals);
  ctx.interactive = run_mode == GIMP_RUN_INTERACTIVE;
  ctx.file_size = get_file_size(filename);

  // A size that fits a known geometry always wins over stored values.
  guess_vals(vals, ctx.file_size, &vals);

  // One band of the picture: its whole width by one sub-image's height.
  if (vals.width > 0)
    set_tile_cache(guint64(vals.width) * vals.subimages_x, guint64(vals.height));
  else
    set_tile_cache(FALLBACK_BAND_WIDTH, FALLBACK_BAND_HEIGHT);

  switch (run_mode) {
    case GIMP_RUN_INTERACTIVE:
      run_load_dialog(ctx, filename, result);
      break;
    case GIMP_RUN_NONINTERACTIVE:
    case GIMP_RUN_WITH_LAST_VALS:
      if (!input_is_regular_file(filename, result))
        break;
      if (vals.width == 0 || vals.height == 0)
        result.status = GIMP_PDB_EXECUTION_ERROR;
      break;
    default:
      result.status = GIMP_PDB_CALLING_ERROR;
      break;
  }
  if (result.status != GIMP_PDB_SUCCESS)
    return;

  result.image_id = load_image(&ctx, filename, &result.error);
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
  ctx.file_size = drawable_width * drawable_height * 2;

  // Where the drawable is a known HiRes shape, its matrix is taken.
  RawYuvVals guessed;
  if (guess_vals(vals, ctx.file_size, &guessed) && picture_width(guessed) == drawable_width &&
      picture_height(guessed) == drawable_height)
    vals = guessed;

  if (run_mode == GIMP_RUN_WITH_LAST_VALS && vals.valid != 1)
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
  result.status = save_image(&ctx, filename, image_id, drawable_id, &result.error);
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
  RawYuvContext ctx = {};
  ctx.vals = &vals;
  ctx.preview_timer = -1;
  select_byte_order(&ctx, &vals);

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
