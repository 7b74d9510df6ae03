/*
 * Builds the export dialog, runs it once and destroys it, while its controls write straight into
 * the caller's settings record. A change runs two handlers: one stores the new value, then
 * refresh_notes rereads the record and rewrites both notes. The handlers hold the address of a
 * ChoiceNotes on save_dialog's stack, so the dialog must not outlive that call. Cancel undoes
 * nothing: the record keeps the changed values, and only the return value tells the caller whether
 * to use them.
 */
#include "gimp2/ui/save_dialog.h"

#include <optional>

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "core/dialogs/dialog_layout.h"
#include "core/save/export_start.h"
#include "core/texts/plugin_texts.h"
#include "gimp2/ui/note_line.h"
#include "gimp2/ui/settings_widgets.h"

namespace rawyuv::gimp2 {

namespace {

// The notes of the values chosen now: above the fields what the file will
// hold, marked where that is not how the image was loaded; under them,
// whether the file would be read back by its size as another geometry.
struct ChoiceNotes {
  NoteLine written;
  NoteLine read_back;
  const RawYuvVals *vals;
  guint32 width, height;  // the drawable
  std::optional<Layout> loaded;
};

// Works from the record and never asks a widget, so one handler serves all three controls. It
// needs both note lines to exist already.
void refresh_notes(ChoiceNotes *notes) {
  const RawYuvVals &vals = *notes->vals;
  const ExportNotes texts =
      export_notes(notes->width, notes->height,
                   Layout{byte_order_of(vals), vals.subimages_x, vals.subimages_y}, notes->loaded);
  show_note(notes->written, texts.written.text,
            texts.written.differs_from_load ? NoteKind::WARNING : NoteKind::PLAIN);
  // An empty text also goes through as WARNING: show_note then clears the icon, and hides the line
  // unless it keeps room.
  show_note(notes->read_back, texts.read_back, NoteKind::WARNING);
}

}  // namespace

gboolean save_dialog(RawYuvVals *vals, guint32 width, guint32 height,
                     const std::optional<Layout> &loaded) {
  // Has to come before the first widget is created, since it initialises GTK.
  gimp_ui_init("file-raw-yuv-422", TRUE);

  GtkWidget *dialog = gimp_dialog_new(
      texts::SAVE_DIALOG_TITLE, "file-raw-yuv-422", nullptr, GtkDialogFlags(0),
      gimp_standard_help_func, "file-raw-yuv-422-save",
      "gtk-cancel", GTK_RESPONSE_CANCEL,
      "gtk-ok", GTK_RESPONSE_OK,
      nullptr);
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_OK,
                                          GTK_RESPONSE_CANCEL, -1);
  gimp_window_set_transient(GTK_WINDOW(dialog));

  GtkWidget *content = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), content, FALSE, FALSE, 0);
  gtk_widget_show(content);

  // read_back stays empty for now because packing order is screen order: its line belongs below
  // the table, which is not packed yet.
  ChoiceNotes notes{add_note_line(content, EXPORT_NOTE_WIDTH), {}, vals, width, height, loaded};
  gtk_widget_set_size_request(notes.written.box, EXPORT_NOTE_WIDTH + NOTE_ICON_ROOM, -1);
  GtkTable *table = add_settings_table(content);
  GtkWidget *combo = add_byte_order_combo(table, vals->raw_type);
  GtkObject *across = add_scale_entry(table, 2, texts::LABEL_SUBIMAGES_X, vals->subimages_x,
                                      MAX_SUBIMAGES, texts::TOOLTIP_SUBIMAGES_X);
  GtkObject *down = add_scale_entry(table, 3, texts::LABEL_SUBIMAGES_Y, vals->subimages_y,
                                    MAX_SUBIMAGES, texts::TOOLTIP_SUBIMAGES_Y);

  notes.read_back = add_note_line(content, SAVE_NOTE_WIDTH);
  // The texts depend only on the drawable's size, so reserving the room once covers every choice
  // made later.
  keep_room_for(&notes.read_back, read_back_dialog_texts(width, height));

  // Each control's field first, then the note that reads it.
  connect_signal(combo, "changed", G_CALLBACK(gimp_int_combo_box_get_active), &vals->raw_type);
  connect_signal(combo, "changed", G_CALLBACK(refresh_notes), &notes, G_CONNECT_SWAPPED);
  connect_signal(across, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                 &vals->subimages_x);
  connect_signal(across, "value-changed", G_CALLBACK(refresh_notes), &notes,
                 G_CONNECT_SWAPPED);
  connect_signal(down, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                 &vals->subimages_y);
  connect_signal(down, "value-changed", G_CALLBACK(refresh_notes), &notes, G_CONNECT_SWAPPED);
  // The controls got their starting values before any handler was connected, so the notes need
  // this first fill.
  refresh_notes(&notes);

  confirm_on_enter(dialog, GTK_RESPONSE_OK, combo);
  enter_confirms(across);
  enter_confirms(down);

  gtk_widget_show(dialog);
  // Closing the window gives another response than OK and so counts as Cancel.
  const gboolean confirmed = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
  gtk_widget_destroy(dialog);
  return confirmed;
}

}  // namespace rawyuv::gimp2
