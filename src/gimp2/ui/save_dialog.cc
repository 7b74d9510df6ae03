#include "gimp2/ui/save_dialog.h"

#include <optional>

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "core/format/plugin_texts.h"
#include "core/format/read_back.h"
#include "core/preview/dialog_layout.h"
#include "core/save/encode_picture.h"
#include "gimp2/procedures.h"
#include "gimp2/ui/note_line.h"
#include "gimp2/ui/settings_widgets.h"

namespace {

// The note under the fields: whether the file, written with the values
// chosen now, would be read back by its size as another geometry.
struct ReadBackNote {
  NoteLine line;
  const RawYuvVals *vals;
  guint32 width, height;  // the drawable
};

void refresh_read_back(ReadBackNote *note) {
  const Geometry written = save_geometry(note->width, note->height, note->vals->subimages_x,
                                         note->vals->subimages_y);
  const std::optional<Geometry> read_as = read_back_geometry(written);
  show_note(note->line,
            read_as ? read_back_dialog_text(written, *read_as, byte_order_of(*note->vals),
                                            LOAD_RAW_PROC)
                    : "",
            NoteKind::WARNING);
}

}  // namespace

gboolean save_dialog(RawYuvVals *vals, const gchar * /*filename*/, gint32 /*image_id*/,
                     gint32 drawable_id) {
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

  GtkTable *table = add_settings_table(content);
  GtkWidget *combo = add_byte_order_combo(table, vals->raw_type);
  GtkObject *across = add_scale_entry(table, 2, texts::LABEL_SUBIMAGES_X, vals->subimages_x,
                                      MAX_SUBIMAGES, texts::TOOLTIP_SUBIMAGES_X);
  GtkObject *down = add_scale_entry(table, 3, texts::LABEL_SUBIMAGES_Y, vals->subimages_y,
                                    MAX_SUBIMAGES, texts::TOOLTIP_SUBIMAGES_Y);

  ReadBackNote note{add_note_line(content, SAVE_NOTE_WIDTH), vals,
                    guint32(gimp_drawable_width(drawable_id)),
                    guint32(gimp_drawable_height(drawable_id))};

  // Each control's field first, then the note that reads it.
  connect_signal(combo, "changed", G_CALLBACK(gimp_int_combo_box_get_active), &vals->raw_type);
  connect_signal(combo, "changed", G_CALLBACK(refresh_read_back), &note, G_CONNECT_SWAPPED);
  connect_signal(across, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                 &vals->subimages_x);
  connect_signal(across, "value-changed", G_CALLBACK(refresh_read_back), &note,
                 G_CONNECT_SWAPPED);
  connect_signal(down, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                 &vals->subimages_y);
  connect_signal(down, "value-changed", G_CALLBACK(refresh_read_back), &note, G_CONNECT_SWAPPED);
  refresh_read_back(&note);

  confirm_on_enter(dialog, GTK_RESPONSE_OK, combo);
  enter_confirms(across);
  enter_confirms(down);

  gtk_widget_show(dialog);
  const gboolean confirmed = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
  gtk_widget_destroy(dialog);
  return confirmed;
}
