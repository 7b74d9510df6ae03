// The one entry through which GIMP calls both procedures: settles the
// settings by run mode, hands them to the loader or the writer and turns
// the outcome into the PDB status and return values.
#include <cstdio>
#include <optional>

#include "core/format/geometry_guess.h"
#include "core/format/read_back.h"
#include "core/format/size_text.h"
#include "core/load/exact_values.h"
#include "core/load/input_file.h"
#include "core/load/load_policy.h"
#include "core/preview/dialog_layout.h"
#include "core/save/encode_picture.h"
#include "core/thumbnail/thumbnail_texts.h"
#include "gimp2/entry.h"
#include "gimp2/export_copy.h"
#include "gimp2/host.h"
#include "gimp2/load_image.h"
#include "gimp2/procedures.h"
#include "gimp2/save_image.h"
#include "gimp2/settings.h"
#include "gimp2/settings_store.h"
#include "gimp2/thumbnail_procedure.h"
#include "gimp2/ui/dialog_display.h"
#include "gimp2/ui/load_dialog.h"
#include "gimp2/ui/save_dialog.h"

namespace {

struct CallResult {
  GimpPDBStatusType status = GIMP_PDB_SUCCESS;
  GError *error = nullptr;
  gint32 image_id = -1;  // set by a successful load
};

const gchar *display_name_of(const gchar *filename) {
  return filename != nullptr ? gimp_filename_to_utf8(filename) : "";
}

// A batch GIMP may run without any display; the dialog cannot be shown then,
// and the call says so instead of ending the plug-in.
bool display_for_dialog(const gchar *filename, CallResult &result) {
  if (dialog_display_available())
    return true;
  result.status = GIMP_PDB_EXECUTION_ERROR;
  g_set_error(&result.error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
              "Could not open a display for the dialog of '%s'; without one, call with "
              "RUN-NONINTERACTIVE or RUN-WITH-LAST-VALS",
              display_name_of(filename));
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

// A file that a load by extension would read as another geometry: say so,
// and how to load it as written.
void print_read_back(const RawYuvVals &vals, gint64 width, gint64 height, const gchar *filename) {
  const Geometry written = save_geometry(guint32(width), guint32(height), vals.subimages_x,
                                         vals.subimages_y);
  if (const std::optional<Geometry> read_as = read_back_geometry(written))
    fputs(read_back_console_line(written, *read_as, byte_order_of(vals), LOAD_RAW_PROC,
                                 display_name_of(filename))
              .c_str(),
          stdout);
}

// Shows the load dialog over the load's opened input.
void run_load_dialog(RawYuvVals &vals, const InputFile &input, const gchar *filename,
                     const std::string &guess_note, CallResult &result) {
  if (vals.width == 0 || vals.height == 0) {
    vals.width = DIALOG_DEFAULT_WIDTH;
    vals.height = DIALOG_DEFAULT_HEIGHT;
    vals.subimages_x = 1;
    vals.subimages_y = 1;
  }
  if (display_for_dialog(filename, result) && !load_dialog(&vals, input, filename, guess_note))
    result.status = GIMP_PDB_CANCEL;
}

bool known_run_mode(GimpRunMode run_mode) {
  return run_mode == GIMP_RUN_INTERACTIVE || run_mode == GIMP_RUN_NONINTERACTIVE ||
         run_mode == GIMP_RUN_WITH_LAST_VALS;
}

void fail(CallResult &result, const Reason &reason) {
  result.status = GIMP_PDB_EXECUTION_ERROR;
  g_set_error_literal(&result.error, G_FILE_ERROR, reason.code, reason.message.c_str());
}

// The part both loads share once the geometry is settled: the refusal of what is no regular file, the dialog, the image, and the
// values kept for the next call.
void load_settled(GimpRunMode run_mode, const gchar *filename, const InputFile &input,
                  const std::string &guess_note, RawYuvContext &ctx, CallResult &result) {
  RawYuvVals &vals = *ctx.vals;
  if (!known_run_mode(run_mode)) {
    result.status = GIMP_PDB_CALLING_ERROR;
    return;
  }
  // A name that cannot be examined, a folder or a pipe: refused in every
  // run mode, and before the dialog.
  if (const std::optional<Reason> refusal = input_refusal(input, display_name_of(filename))) {
    fail(result, *refusal);
    return;
  }
  if (run_mode == GIMP_RUN_INTERACTIVE) {
    run_load_dialog(vals, input, filename, guess_note, result);
    if (result.status != GIMP_PDB_SUCCESS)
      return;
  }

  result.image_id = load_image(ctx, input, filename, &result.error);
  if (result.image_id == -1) {
    result.status = GIMP_PDB_EXECUTION_ERROR;
    return;
  }
  // Both loads keep one record: the next load of either starts from it.
  if (run_mode == GIMP_RUN_INTERACTIVE) {
    vals.valid = 1;
    store_vals(LOAD_PROC, vals);
  }
}

// The load by extension: a size that fits a known geometry decides it.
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
  load_settled(run_mode, filename, input,
               settled.guess ? guess_miss_note(*settled.guess, byte_count) : "", ctx, result);
}

// The load with the geometry exactly as given: by the parameters, or with
// the last values by what the last interactive load kept. The file's size
// is not guessed from.
void load_raw_path(GimpRunMode run_mode, gint nparams, const GimpParam *param,
                   RawYuvContext &ctx, CallResult &result) {
  if (nparams != LOAD_RAW_PARAM_COUNT || !known_run_mode(run_mode)) {
    result.status = GIMP_PDB_CALLING_ERROR;
    return;
  }
  RawYuvVals &vals = *ctx.vals;
  const gchar *filename = param[1].data.d_string;
  const gchar *display_name = display_name_of(filename);

  if (run_mode == GIMP_RUN_WITH_LAST_VALS) {
    fetch_stored_vals(LOAD_PROC, &vals);
    if (!has_size(geometry_of(vals))) {
      fail(result, nothing_kept_refusal(display_name));
      return;
    }
  } else {
    const Geometry given{param[3].data.d_int32, param[4].data.d_int32, param[5].data.d_int32,
                         param[6].data.d_int32};
    const gint32 raw_type = param[7].data.d_int32;
    if (const std::optional<Reason> refusal =
            exact_values_refusal(given, raw_type, display_name)) {
      fail(result, *refusal);
      return;
    }
    set_geometry(&vals, given);
    vals.raw_type = raw_type;
    vals.num_processors = exact_processors(param[8].data.d_int32, vals.num_processors);
  }
  ctx.interactive = run_mode == GIMP_RUN_INTERACTIVE;

  const InputFile input = InputFile::open(filename);
  const gint64 byte_count = examined_size(input, filename);
  set_geometry(&vals, settle_geometry(geometry_of(vals), byte_count, SizeRule::EXACT).geometry);
  load_settled(run_mode, filename, input, "", ctx, result);
}

// Where the drawable is a known HiRes shape, its matrix is taken.
void take_known_shape(RawYuvVals &vals, gint32 drawable_id) {
  const gint64 width = gimp_drawable_width(drawable_id);
  const gint64 height = gimp_drawable_height(drawable_id);
  const gint64 bytes_to_write = width * height * 2;
  const GeometryGuess guess = guess_geometry(bytes_to_write);
  print_guess_miss(guess, bytes_to_write);
  if (guess.found() && picture_width(guess.geometry) == width &&
      picture_height(guess.geometry) == height)
    set_geometry(&vals, guess.geometry);
}

void save_path(GimpRunMode run_mode, gint nparams, const GimpParam *param, RawYuvContext &ctx,
               CallResult &result) {
  RawYuvVals &vals = *ctx.vals;

  fetch_stored_vals(SAVE_PROC, &vals);
  const RawYuvVals fetched = vals;
  ctx.interactive = run_mode == GIMP_RUN_INTERACTIVE;

  SaveTarget target{param[1].data.d_image, param[2].data.d_drawable};
  const gchar *filename = nparams > 3 ? param[3].data.d_string : nullptr;
  take_known_shape(vals, target.drawable_id);

  // Last values, but none stored: the dialog asks for them.
  const bool nothing_stored = run_mode == GIMP_RUN_WITH_LAST_VALS && vals.valid != 1;
  if (nothing_stored)
    run_mode = GIMP_RUN_INTERACTIVE;

  if (!known_run_mode(run_mode) || nparams != SAVE_PARAM_COUNT) {
    result.status = GIMP_PDB_CALLING_ERROR;
    return;
  }
  if (run_mode == GIMP_RUN_INTERACTIVE) {
    if (nothing_stored && !dialog_display_available()) {
      refuse_last_values_without_store(filename, result);
      return;
    }
    if (!display_for_dialog(filename, result))
      return;
  }

  // What the user sees, not only the active drawable.
  std::optional<ExportCopy> exported;
  if (run_mode != GIMP_RUN_NONINTERACTIVE) {
    exported.emplace(target, run_mode == GIMP_RUN_INTERACTIVE || dialog_display_available());
    if (exported->cancelled()) {
      result.status = GIMP_PDB_CANCEL;
      return;
    }
    if (exported->target().drawable_id != target.drawable_id) {
      target = exported->target();
      vals = fetched;
      take_known_shape(vals, target.drawable_id);
    }
  }

  switch (run_mode) {
    case GIMP_RUN_INTERACTIVE:
      if (!save_dialog(&vals, filename, target.image_id, target.drawable_id)) {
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
  result.status = save_image(ctx, filename, target.image_id, target.drawable_id, &result.error);
  if (result.status == GIMP_PDB_SUCCESS)
    print_read_back(vals, gimp_drawable_width(target.drawable_id),
                    gimp_drawable_height(target.drawable_id), filename);
}

}  // namespace

void run(const gchar *name, gint nparams, const GimpParam *param, gint *nreturn_vals,
         GimpParam **return_vals) {
  // The thumbnail procedure has return values of its own and no run mode.
  if (g_strcmp0(name, texts::THUMB_PROC) == 0) {
    run_thumbnail(nparams, param, nreturn_vals, return_vals);
    return;
  }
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
  else if (g_strcmp0(name, LOAD_RAW_PROC) == 0)
    load_raw_path(run_mode, nparams, param, ctx, result);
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
