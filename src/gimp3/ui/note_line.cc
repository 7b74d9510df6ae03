#include "gimp3/ui/note_line.h"

#include <libgimp/gimpui.h>

#include "core/preview/dialog_layout.h"
#include "core/preview/dialog_notes.h"

namespace {

// Room for NOTE_LINES lines of bold text in the label's font, whatever its
// text, so that the dialog keeps its size while the note changes; taken
// again whenever the label's style (its font) changes.
void reserve_lines(GtkWidget *label, gpointer /*unused*/) {
  PangoLayout *layout = gtk_widget_create_pango_layout(label, nullptr);
  pango_layout_set_markup(layout, NOTE_ROOM_MARKUP, -1);
  gint width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  gint wrap_width = 0;
  gtk_widget_get_size_request(label, &wrap_width, nullptr);
  gtk_widget_set_size_request(label, wrap_width, height);
}

}  // namespace

NoteLine note_line_new(gint wrap_width) {
  NoteLine note;
  note.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_no_show_all(note.box, TRUE);

  // Always there, empty for a plain note: the text keeps its place.
  note.icon = gtk_image_new();
  gint icon_width = 0, icon_height = 0;
  gtk_icon_size_lookup(GTK_ICON_SIZE_BUTTON, &icon_width, &icon_height);
  gtk_widget_set_size_request(note.icon, icon_width, icon_height);
  gtk_widget_set_valign(note.icon, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(note.box), note.icon, FALSE, FALSE, 0);
  gtk_widget_show(note.icon);

  note.label = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(note.label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(note.label), 0.0);
  gtk_label_set_yalign(GTK_LABEL(note.label), 0.0);
  // Wrapped at wrap_width as in 2.10: that is all the label asks for
  // (without a bound GTK 3 widens the dialog to the whole text on one
  // line), and all it gets, however wide the dialog.
  gtk_widget_set_size_request(note.label, wrap_width, -1);
  gtk_label_set_max_width_chars(GTK_LABEL(note.label), 1);
  reserve_lines(note.label, nullptr);
  g_signal_connect(note.label, "style-updated", G_CALLBACK(reserve_lines), nullptr);
  gtk_box_pack_start(GTK_BOX(note.box), note.label, FALSE, FALSE, 0);
  gtk_widget_show(note.label);
  return note;
}

void show_note(const NoteLine &note, const std::string &text, NoteKind kind) {
  if (text.empty()) {
    gtk_widget_hide(note.box);
    return;
  }
  gtk_label_set_markup(GTK_LABEL(note.label), note_markup(text, kind == NoteKind::WARNING).c_str());
  if (kind == NoteKind::WARNING)
    gtk_image_set_from_icon_name(GTK_IMAGE(note.icon), GIMP_ICON_DIALOG_WARNING,
                                 GTK_ICON_SIZE_BUTTON);
  else
    gtk_image_clear(GTK_IMAGE(note.icon));
  gtk_widget_show(note.box);
}
