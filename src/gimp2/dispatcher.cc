// The one entry through which GIMP calls both procedures: settles the
// settings by run mode, hands them to the loader or the writer and turns
// the outcome into the PDB status and return values.
#include <cstdio>
#include <optional>

#include "core/calls/run_mode.h"
#include "core/dialogs/dialog_layout.h"
#include "core/dialogs/no_display.h"
#include "core/format/geometry_guess.h"
#include "core/load/exact_values.h"
#include "core/load/input_file.h"
#include "core/load/load_policy.h"
#include "core/save/encode_picture.h"
#include "core/save/export_start.h"
#include "core/texts/read_back.h"
#include "core/texts/size_text.h"
#include "core/thumbnail/thumbnail_texts.h"
#include "gimp2/entry.h"
#include "gimp2/export_copy.h"
#include "gimp2/host.h"
#include "gimp2/image_layout_parasite.h"
#include "gimp2/load_image.h"
#include "gimp2/preview_load.h"
#include "gimp2/procedures.h"
#include "gimp2/save_image.h"
#include "gimp2/settings.h"
#include "gimp2/settings_store.h"
#include "gimp2/thumbnail_procedure.h"
#include "gimp2/ui/dialog_display.h"
#include "gimp2/ui/load_dialog.h"
#include "gimp2/ui/save_dialog.h"

namespace rawyuv::gimp2 {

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
  const Reason reason = no_display_reason(display_name_of(filename));
  result.status = GIMP_PDB_EXECUTION_ERROR;
  g_set_error_literal(&result.error, G_FILE_ERROR, reason.code, reason.message.c_str());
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
void run_load_dialog(RawYuvVals &vals, bool &open_known_sizes, const InputFile &input,
                     const gchar *filename, const std::string &guess_note, CallResult &result) {
  if (vals.width == 0 || vals.height == 0) {
    vals.width = DIALOG_DEFAULT_WIDTH;
    vals.height = DIALOG_DEFAULT_HEIGHT;
    vals.subimages_x = 1;
    vals.subimages_y = 1;
  }
  if (display_for_dialog(filename, result) &&
      !load_dialog(&vals, &open_known_sizes, input, filename, guess_note))
    result.status = GIMP_PDB_CANCEL;
}

void fail(CallResult &result, const Reason &reason) {
  result.status = GIMP_PDB_EXECUTION_ERROR;
  g_set_error_literal(&result.error, G_FILE_ERROR, reason.code, reason.message.c_str());
}

// Whether an interactive load shows its dialog.
enum class Dialog { SHOWN, SKIPPED };

// The part both loads share once the geometry is settled: the refusal of
// what is no regular file or has no geometry, the dialog, the image, and
// the values confirmed in the dialog, kept for the next call.
void load_settled(GimpRunMode run_mode, const gchar *filename, const InputFile &input,
                  const std::string &guess_note, Dialog dialog, RawYuvContext &ctx,
                  CallResult &result) {
  RawYuvVals &vals = *ctx.vals;
  // A name that cannot be examined, a folder or a pipe: refused in every
  // run mode, and before the dialog.
  if (const std::optional<Reason> refusal = input_refusal(input, display_name_of(filename))) {
    fail(result, *refusal);
    return;
  }
  // Without a dialog to ask, a size that fits nothing ends here, saying why.
  if (run_mode != GIMP_RUN_INTERACTIVE && !has_size(geometry_of(vals))) {
    fail(result, no_geometry_refusal(input.size(), LOAD_RAW_PROC, ArgumentWording::LISTED,
                                     display_name_of(filename)));
    return;
  }
  const bool asking = run_mode == GIMP_RUN_INTERACTIVE && dialog == Dialog::SHOWN;
  bool open_known_sizes = false;
  if (asking) {
    open_known_sizes = fetch_open_known_sizes();
    run_load_dialog(vals, open_known_sizes, input, filename, guess_note, result);
    if (result.status != GIMP_PDB_SUCCESS)
      return;
  }

  result.image_id = load_image(ctx, input, filename, &result.error);
  if (result.image_id == -1) {
    result.status = GIMP_PDB_EXECUTION_ERROR;
    return;
  }
  // The image's exports start from the layout it was loaded with.
  keep_image_layout(result.image_id, loaded_layout(geometry_of(vals), byte_order_of(vals)));
  // Both loads keep one record: the next load of either starts from it.
  // A load without the dialog keeps nothing: its geometry is the guess,
  // not the user's choice.
  if (asking) {
    vals.valid = 1;
    store_vals(LOAD_PROC, vals);
    store_open_known_sizes(open_known_sizes);
  }
}

// The load by extension: a size that fits a known geometry decides it,
// without the dialog when the user chose so (FileDialog::MAY_SKIP). The
// load GIMP 2.10's Open dialog makes for a preview the thumbnail
// procedure could not give takes no kept values.
enum class FileDialog { MAY_SKIP, ALWAYS };
void load_path(GimpRunMode run_mode, const GimpParam *param, const gchar *raw_filename,
               FileDialog file_dialog,
               RawYuvContext &ctx, CallResult &result) {
  RawYuvVals &vals = *ctx.vals;
  const gchar *filename = param[1].data.d_string;

  if (!is_preview_load_after_note(run_mode, filename, raw_filename))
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
  const bool skip = run_mode == GIMP_RUN_INTERACTIVE && file_dialog == FileDialog::MAY_SKIP &&
                    settled.guess && settled.guess->found() && fetch_open_known_sizes();
  load_settled(run_mode, filename, input,
               settled.guess ? guess_miss_note(*settled.guess, byte_count) : "",
               skip ? Dialog::SKIPPED : Dialog::SHOWN, ctx, result);
}

// The load with the geometry exactly as given: by the parameters, or with
// the last values by what the last interactive load kept. The file's size
// is not guessed from.
void load_raw_path(GimpRunMode run_mode, gint nparams, const GimpParam *param,
                   RawYuvContext &ctx, CallResult &result) {
  if (nparams != LOAD_RAW_PARAM_COUNT) {
    result.status = GIMP_PDB_CALLING_ERROR;
    return;
  }
  // GIMP's Open dialog, with this procedure chosen as the file type, gives
  // no geometry (its defaults, 0): the file is loaded as by extension, but
  // always through the dialog, whatever the user chose for known sizes.
  if (run_mode == GIMP_RUN_INTERACTIVE && param[3].data.d_int32 == 0 &&
      param[4].data.d_int32 == 0) {
    load_path(run_mode, param, param[2].data.d_string, FileDialog::ALWAYS, ctx, result);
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
  load_settled(run_mode, filename, input, "", Dialog::SHOWN, ctx, result);
}

// Drawable -1 (an image without a layer) or an id a script made up: GIMP's
// export would fail an assertion and answer CANCEL, which scripts take for
// success.
bool valid_target(const SaveTarget &target, const gchar *filename, CallResult &result) {
  const bool drawable_valid =
      gimp_item_is_valid(target.drawable_id) && gimp_item_is_drawable(target.drawable_id);
  if (drawable_valid && gimp_image_is_valid(target.image_id))
    return true;
  result.status = GIMP_PDB_EXECUTION_ERROR;
  g_set_error(&result.error, G_FILE_ERROR, G_FILE_ERROR_INVAL,
              "Could not save '%s': the %s (ID %d) is invalid", display_name_of(filename),
              drawable_valid ? "image" : "drawable",
              drawable_valid ? target.image_id : target.drawable_id);
  return false;
}

// Interactive saves need a display; a save with last values while none are
// stored and the image remembers none asks for them as an interactive one.
bool display_if_asking(GimpRunMode run_mode, bool nothing_stored, const gchar *filename,
                       CallResult &result) {
  if (run_mode != GIMP_RUN_INTERACTIVE)
    return true;
  if (nothing_stored && !dialog_display_available()) {
    refuse_last_values_without_store(filename, result);
    return false;
  }
  return display_for_dialog(filename, result);
}

gint64 bytes_to_write(gint32 drawable_id) {
  return gint64(gimp_drawable_width(drawable_id)) * gimp_drawable_height(drawable_id) * 2;
}

// The byte order and matrix a save writes: a script's own parameters, or
// what the image remembers, else the known shape's matrix or 1 x 1 with
// the stored byte order (never another image's matrix).
void settle_save_values(GimpRunMode run_mode, const GimpParam *param,
                        const std::optional<ImageLayout> &memory, gint32 drawable_id,
                        RawYuvVals &vals) {
  if (run_mode == GIMP_RUN_NONINTERACTIVE) {
    vals.raw_type = param[5].data.d_int32 == RAW_TYPE_YUYV ? RAW_TYPE_YUYV : RAW_TYPE_UYVY;
    vals.subimages_x = clamp_subimages(param[6].data.d_int32);
    vals.subimages_y = clamp_subimages(param[7].data.d_int32);
    return;
  }
  const Layout start = starting_layout(memory, guess_geometry(bytes_to_write(drawable_id)),
                                       gimp_drawable_width(drawable_id),
                                       gimp_drawable_height(drawable_id), byte_order_of(vals));
  vals.raw_type = raw_type_of(start.order);
  vals.subimages_x = start.across;
  vals.subimages_y = start.down;
}

// Writes the target and, once written, renews what the image remembers.
void write_and_remember(const RawYuvContext &ctx, const gchar *filename, gint32 image_id,
                        gint32 drawable_id, const std::optional<ImageLayout> &memory,
                        CallResult &result) {
  result.status = save_image(ctx, filename, drawable_id, &result.error);
  if (result.status != GIMP_PDB_SUCCESS)
    return;
  const RawYuvVals &vals = *ctx.vals;
  const guint32 width = guint32(gimp_drawable_width(drawable_id));
  const guint32 height = guint32(gimp_drawable_height(drawable_id));
  const Geometry written = save_geometry(width, height, vals.subimages_x, vals.subimages_y);
  const ByteOrder order = byte_order_of(vals);
  keep_image_layout(image_id, exported_layout(memory, written, order));
  // A file that a load by extension would read as another geometry: say
  // so, and how to load it as written (in the dialogs' words for a user
  // of them, else as the call a script makes).
  fputs(save_read_back_line(written, order, LOAD_RAW_PROC, display_name_of(filename),
                            ctx.interactive ? ArgumentWording::DIALOG : ArgumentWording::LISTED)
            .c_str(),
        stdout);
}

// The dialog over the values settled; what OK confirms is kept even when
// writing then fails.
bool confirm_in_dialog(RawYuvVals &vals, gint32 drawable_id,
                       const std::optional<ImageLayout> &memory, CallResult &result) {
  if (!save_dialog(&vals, guint32(gimp_drawable_width(drawable_id)),
                   guint32(gimp_drawable_height(drawable_id)),
                   memory ? memory->loaded : std::nullopt)) {
    result.status = GIMP_PDB_CANCEL;
    return false;
  }
  vals.valid = 1;
  store_vals(SAVE_PROC, vals);
  return true;
}

// The drawable a save is given, checked before anything else looks at it;
// with fewer than 8 parameters (a 2.10 plug-in may call so) it is refused
// after the line of its size, which shows that the call got here.
bool given_target_usable(gint nparams, const SaveTarget &given, const gchar *filename,
                         CallResult &result) {
  if (!valid_target(given, filename, result))
    return false;
  print_guess_miss(guess_geometry(bytes_to_write(given.drawable_id)),
                   bytes_to_write(given.drawable_id));
  if (nparams == SAVE_PARAM_COUNT)
    return true;
  result.status = GIMP_PDB_CALLING_ERROR;
  return false;
}

void save_path(GimpRunMode run_mode, gint nparams, const GimpParam *param, RawYuvContext &ctx,
               CallResult &result) {
  if (nparams < 3) {
    result.status = GIMP_PDB_CALLING_ERROR;
    return;
  }
  const SaveTarget given{param[1].data.d_image, param[2].data.d_drawable};
  const gchar *filename = nparams > 3 ? param[3].data.d_string : nullptr;
  if (!given_target_usable(nparams, given, filename, result))
    return;

  RawYuvVals &vals = *ctx.vals;
  fetch_stored_vals(SAVE_PROC, &vals);
  const std::optional<ImageLayout> memory = image_layout_of(given.image_id);
  ctx.interactive = run_mode == GIMP_RUN_INTERACTIVE;
  // Last values, but none stored nor remembered: the dialog asks for them.
  const bool nothing_stored =
      run_mode == GIMP_RUN_WITH_LAST_VALS && vals.valid != 1 && !memory;
  if (nothing_stored)
    run_mode = GIMP_RUN_INTERACTIVE;
  if (!display_if_asking(run_mode, nothing_stored, filename, result))
    return;

  // What the user sees, not only the active drawable.
  std::optional<ExportCopy> exported;
  if (run_mode != GIMP_RUN_NONINTERACTIVE) {
    exported.emplace(given, run_mode == GIMP_RUN_INTERACTIVE || dialog_display_available());
    if (exported->cancelled()) {
      result.status = GIMP_PDB_CANCEL;
      return;
    }
  }
  const SaveTarget target = exported ? exported->target() : given;

  settle_save_values(run_mode, param, memory, target.drawable_id, vals);
  if (run_mode == GIMP_RUN_INTERACTIVE && !confirm_in_dialog(vals, target.drawable_id, memory,
                                                             result))
    return;
  write_and_remember(ctx, filename, given.image_id, target.drawable_id, memory, result);
}

// The procedures by name; GIMP calls with no other.
void dispatch(const gchar *name, GimpRunMode run_mode, gint nparams, const GimpParam *param,
              RawYuvContext &ctx, CallResult &result) {
  if (g_strcmp0(name, LOAD_PROC) == 0 && nparams >= 2)
    load_path(run_mode, param, nparams >= 3 ? param[2].data.d_string : nullptr, FileDialog::MAY_SKIP,
              ctx, result);
  else if (g_strcmp0(name, LOAD_RAW_PROC) == 0)
    load_raw_path(run_mode, nparams, param, ctx, result);
  else if (g_strcmp0(name, SAVE_PROC) == 0)
    save_path(run_mode, nparams, param, ctx, result);
  else
    result.status = GIMP_PDB_CALLING_ERROR;
}

// The status, and the new image or the error's message.
void set_return_values(CallResult &result, gint *nreturn_vals, GimpParam values[2]) {
  *nreturn_vals = 1;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = result.status;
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
}

static_assert(GIMP_RUN_INTERACTIVE == RUN_INTERACTIVE &&
                  GIMP_RUN_NONINTERACTIVE == RUN_NONINTERACTIVE &&
                  GIMP_RUN_WITH_LAST_VALS == RUN_WITH_LAST_VALS,
              "GIMP's run modes are the core's numbers");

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
  *return_vals = values;

  CallResult result;
  // Any integer until it is known to be one of GIMP's run modes.
  const gint32 run_mode = nparams > 0 ? param[0].data.d_int32 : -1;
  if (known_run_mode(run_mode)) {
    RawYuvVals vals = fresh_vals(query_num_processors());
    RawYuvContext ctx = {&vals, false};
    dispatch(name, static_cast<GimpRunMode>(run_mode), nparams, param, ctx, result);
  } else {
    result.status = GIMP_PDB_CALLING_ERROR;
  }
  set_return_values(result, nreturn_vals, values);
  g_clear_error(&result.error);
}

}  // namespace rawyuv::gimp2
