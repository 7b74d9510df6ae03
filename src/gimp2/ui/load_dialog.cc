#include "gimp2/ui/load_dialog.h"

#include <array>

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "core/dialogs/dialog_bounds.h"
#include "core/dialogs/dialog_layout.h"
#include "core/dialogs/dialog_notes.h"
#include "core/texts/plugin_texts.h"
#include "core/texts/size_text.h"
#include "gimp2/ui/note_line.h"
#include "gimp2/ui/preview.h"
#include "gimp2/ui/settings_widgets.h"

namespace rawyuv::gimp2 {

namespace {

struct Scale {
  GtkObject *adjustment;
  gdouble initial;  // what the adjustment reported right after creation
};

// The line under the fields: the bytes the geometry chosen now needs,
// marked when the file has another number. While the file is too short
// for them, Open (and Enter with it) is off: the load would be refused.
struct NeededNote {
  NoteLine line;
  GtkWidget *dialog;
  const RawYuvVals *vals;
  gint64 file_size;
};

void refresh_needed(NeededNote *note) {
  const NeededBytesNote needed = needed_bytes_note(geometry_of(*note->vals), note->file_size);
  show_note(note->line, needed.text, needed.warning ? NoteKind::WARNING : NoteKind::PLAIN);
  gtk_dialog_set_response_sensitive(GTK_DIALOG(note->dialog), GTK_RESPONSE_OK, needed.open_allowed);
}

// The file's name and size, above the preview.
void add_file_line(GtkWidget *content, const gchar *filename, gint64 file_size) {
  gchar *name = g_filename_display_basename(filename != nullptr ? filename : "");
  GtkWidget *label = gtk_label_new(file_size_text(name, file_size).c_str());
  g_free(name);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
  gtk_widget_show(label);
}

void take_toggle(GtkToggleButton *button, bool *choice) {
  *choice = gtk_toggle_button_get_active(button);
}

// The choice to open files of a known size without the dialog, under the
// preview: apart from the fields of this file's geometry.
GtkWidget *add_open_known_sizes(GtkWidget *content, bool *choice) {
  GtkWidget *check = gtk_check_button_new_with_mnemonic(texts::LABEL_OPEN_KNOWN_SIZES);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), *choice);
  gimp_help_set_help_data(check, texts::TOOLTIP_OPEN_KNOWN_SIZES, nullptr);
  connect_signal(check, "toggled", G_CALLBACK(take_toggle), choice);
  gtk_box_pack_start(GTK_BOX(content), check, FALSE, FALSE, 0);
  gtk_widget_show(check);
  return check;
}

// The dialog with its buttons: Reset, Cancel and Open.
GtkWidget *new_load_dialog() {
  GtkWidget *dialog = gimp_dialog_new(
      texts::LOAD_DIALOG_TITLE, "file-raw-yuv-422", nullptr, GtkDialogFlags(0),
      gimp_standard_help_func, "file-raw-yuv-422-load",
      "gimp-reset", RESPONSE_RESET,
      "gtk-cancel", GTK_RESPONSE_CANCEL,
      "gtk-open", GTK_RESPONSE_OK,
      nullptr);
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_OK,
                                          GTK_RESPONSE_CANCEL, RESPONSE_RESET, -1);
  return dialog;
}

// The box the dialog's parts go in, one above the other.
GtkWidget *add_content_box(GtkWidget *dialog) {
  GtkWidget *content = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_container_add(GTK_CONTAINER(GTK_DIALOG(dialog)->vbox), content);
  gtk_widget_show(content);
  return content;
}

// The preview area in its frame, drawn from `state` once its size is known.
GtkWidget *add_preview_area(GtkWidget *content, PreviewState *state) {
  GtkWidget *preview_frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(preview_frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(content), preview_frame, TRUE, TRUE, 0);
  gtk_widget_show(preview_frame);

  GtkWidget *preview = gimp_preview_area_new();
  gtk_widget_set_size_request(preview, PREVIEW_REQUEST_WIDTH, PREVIEW_REQUEST_HEIGHT);
  gtk_container_add(GTK_CONTAINER(preview_frame), preview);
  g_object_set_data(G_OBJECT(preview), PREVIEW_CONTEXT_KEY, state);
  state->active = true;
  gtk_widget_show(preview);
  connect_signal(preview, "size-allocate", G_CALLBACK(preview_schedule), nullptr, G_CONNECT_AFTER);
  return preview;
}

// The geometry's entries in the table, each with its value as created.
struct GeometryFields {
  GtkTable *table;
  GtkWidget *preview;
  NeededNote *needed;
  std::array<Scale, 5> scales;
  size_t created = 0;
};

// Appends the entry with its value as created, then wires it: its field
// first, then (for all but the processors) a redraw.
void add_field(GeometryFields &fields, gint row, const gchar *label, gint32 *field, gdouble upper,
               const gchar *tooltip, bool redraws) {
  GtkObject *adj = add_scale_entry(fields.table, row, label, *field, upper, tooltip);
  const gdouble shown = gtk_adjustment_get_value(GTK_ADJUSTMENT(adj));
  fields.scales[fields.created++] = {adj, shown};
  // The adjustment clamps a value beyond its bounds (a stored width larger
  // than this file allows, say) without telling anyone; the field takes
  // what the control shows, so that the preview and Open use it.
  *field = gint32(shown);
  connect_signal(adj, "value-changed", G_CALLBACK(gimp_int_adjustment_update), field);
  if (redraws) {
    connect_signal(adj, "value-changed", G_CALLBACK(preview_schedule), fields.preview,
                   G_CONNECT_SWAPPED);
    // The geometry's bytes at once; only the preview waits.
    connect_signal(adj, "value-changed", G_CALLBACK(refresh_needed), fields.needed, G_CONNECT_SWAPPED);
  }
  enter_confirms(adj);
}

void add_geometry_fields(GeometryFields &fields, RawYuvVals &vals, gdouble side_upper) {
  using namespace texts;
  add_field(fields, 2, LABEL_PROCESSORS, &vals.num_processors, MAX_PROCESSORS, TOOLTIP_PROCESSORS, false);
  add_field(fields, 3, LABEL_WIDTH, &vals.width, side_upper, TOOLTIP_WIDTH, true);
  add_field(fields, 4, LABEL_HEIGHT, &vals.height, side_upper, TOOLTIP_HEIGHT, true);
  add_field(fields, 5, LABEL_SUBIMAGES_X, &vals.subimages_x, MAX_SUBIMAGES, TOOLTIP_SUBIMAGES_X, true);
  add_field(fields, 6, LABEL_SUBIMAGES_Y, &vals.subimages_y, MAX_SUBIMAGES, TOOLTIP_SUBIMAGES_Y, true);
}

// What Reset goes back to: the state the dialog opened in.
struct ResetPoint {
  GtkWidget *combo;
  gint32 raw_type;
  const std::array<Scale, 5> &scales;
  GtkWidget *known_sizes;
  bool open_known_sizes;
  GtkWidget *preview;
};

// Back to the state the dialog opened in; the handlers write vals.
void reset_fields(const ResetPoint &reset) {
  gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(reset.combo), reset.raw_type);
  for (const Scale &s : reset.scales)
    gtk_adjustment_set_value(GTK_ADJUSTMENT(s.adjustment), s.initial);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(reset.known_sizes), reset.open_known_sizes);
  preview_schedule(reset.preview);
}

// Runs the dialog until an answer other than Reset; whether it was Open.
gboolean run_until_answered(GtkWidget *dialog, const ResetPoint &reset) {
  for (;;) {
    gtk_widget_show(dialog);
    const gint response = gimp_dialog_run(GIMP_DIALOG(dialog));
    if (response != RESPONSE_RESET)
      return response == GTK_RESPONSE_OK;
    reset_fields(reset);
  }
}

// Nothing may draw into the widgets from here on: stop the preview, and
// drop a redraw still pending so that it cannot fire on a destroyed area
// should a main loop ever run again.
void stop_preview(PreviewState &state) {
  state.active = false;
  if (state.timer >= 0) {
    g_source_remove(guint(state.timer));
    state.timer = -1;
  }
}

}  // namespace

gboolean load_dialog(RawYuvVals *values, bool *open_known_sizes, const InputFile &input,
                     const gchar *filename, const std::string &guess_note) {
  RawYuvVals &vals = *values;
  const bool initial_open_known_sizes = *open_known_sizes;
  PreviewState preview_state{&vals, input, false, -1};
  const gint32 initial_raw_type = vals.raw_type;
  const gdouble side_upper = side_upper_bound(input.size());

  gimp_ui_init("file-raw-yuv-422", TRUE);

  GtkWidget *dialog = new_load_dialog();
  GtkWidget *content = add_content_box(dialog);
  add_file_line(content, filename, input.size());
  // Why the size chose nothing, where it did not.
  show_note(add_note_line(content, LOAD_NOTE_WIDTH), guess_note, NoteKind::WARNING);
  GtkWidget *preview = add_preview_area(content, &preview_state);

  GtkWidget *known_sizes = add_open_known_sizes(content, open_known_sizes);
  GtkTable *table = add_settings_table(content);
  NeededNote needed{add_note_line(content, LOAD_NOTE_WIDTH), dialog, &vals, input.size()};
  GtkWidget *combo = add_byte_order_combo(table, vals.raw_type);
  connect_signal(combo, "changed", G_CALLBACK(gimp_int_combo_box_get_active), &vals.raw_type);
  connect_signal(combo, "changed", G_CALLBACK(preview_schedule), preview, G_CONNECT_SWAPPED);

  GeometryFields fields{table, preview, &needed, {}, 0};
  add_geometry_fields(fields, vals, side_upper);
  refresh_needed(&needed);
  confirm_on_enter(dialog, GTK_RESPONSE_OK, combo);
  // The focus opens on the byte order, the first of the fields, not on the
  // check box above them.
  gtk_widget_grab_focus(combo);

  const gboolean confirmed = run_until_answered(
      dialog, ResetPoint{combo, initial_raw_type, fields.scales, known_sizes, initial_open_known_sizes, preview});
  stop_preview(preview_state);
  gtk_widget_destroy(dialog);
  return confirmed;
}

}  // namespace rawyuv::gimp2
