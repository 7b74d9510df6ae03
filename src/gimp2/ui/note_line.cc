#include "gimp2/ui/note_line.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "core/preview/dialog_layout.h"
#include "core/preview/dialog_notes.h"

namespace {

// The height of NOTE_LINES lines of bold text in the label's font.
gint reserved_height(GtkWidget *label) {
  PangoLayout *layout = gtk_widget_create_pango_layout(label, nullptr);
  pango_layout_set_markup(layout, NOTE_ROOM_MARKUP, -1);
  gint width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return height;
}

// The label asks for room for NOTE_LINES lines whatever its text, so that
// the dialog keeps its size while the note changes.
void request_reserved_lines(GtkWidget *label, GtkRequisition *requisition, gpointer /*unused*/) {
  requisition->height = MAX(requisition->height, reserved_height(label));
}

}  // namespace

NoteLine add_note_line(GtkWidget *content, gint wrap_width) {
  NoteLine note;
  note.box = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(content), note.box, FALSE, FALSE, 0);

  // Always there, empty for a plain note: the text keeps its place.
  note.icon = gtk_image_new();
  gint icon_width = 0, icon_height = 0;
  gtk_icon_size_lookup(GTK_ICON_SIZE_BUTTON, &icon_width, &icon_height);
  gtk_widget_set_size_request(note.icon, icon_width, icon_height);
  gtk_misc_set_alignment(GTK_MISC(note.icon), 0.5, 0.0);
  gtk_box_pack_start(GTK_BOX(note.box), note.icon, FALSE, FALSE, 0);
  gtk_widget_show(note.icon);

  note.label = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(note.label), TRUE);
  gtk_misc_set_alignment(GTK_MISC(note.label), 0.0, 0.0);
  gtk_widget_set_size_request(note.label, wrap_width, -1);
  g_signal_connect_after(note.label, "size-request", G_CALLBACK(request_reserved_lines), nullptr);
  gtk_box_pack_start(GTK_BOX(note.box), note.label, TRUE, TRUE, 0);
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
    gtk_image_set_from_stock(GTK_IMAGE(note.icon), GIMP_ICON_DIALOG_WARNING, GTK_ICON_SIZE_BUTTON);
  else
    gtk_image_clear(GTK_IMAGE(note.icon));
  gtk_widget_show(note.box);
}
