#include "gimp3/ui/note_line.h"

#include <libgimp/gimpui.h>

NoteLine note_line_new(gint wrap_width) {
  NoteLine note;
  note.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_no_show_all(note.box, TRUE);

  note.icon = gtk_image_new_from_icon_name(GIMP_ICON_DIALOG_WARNING, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_valign(note.icon, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(note.box), note.icon, FALSE, FALSE, 0);

  note.label = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(note.label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(note.label), 0.0);
  gtk_widget_set_size_request(note.label, wrap_width, -1);
  // Without a bound GTK 3 widens the dialog to the whole text on one line.
  gtk_label_set_max_width_chars(GTK_LABEL(note.label), 60);
  gtk_box_pack_start(GTK_BOX(note.box), note.label, TRUE, TRUE, 0);
  gtk_widget_show(note.label);
  return note;
}

void show_note(const NoteLine &note, const std::string &text, NoteKind kind) {
  if (text.empty()) {
    gtk_widget_hide(note.box);
    return;
  }
  gchar *escaped = g_markup_escape_text(text.c_str(), -1);
  gchar *markup = kind == NoteKind::WARNING ? g_strdup_printf("<b>%s</b>", escaped)
                                            : g_strdup(escaped);
  gtk_label_set_markup(GTK_LABEL(note.label), markup);
  g_free(markup);
  g_free(escaped);
  if (kind == NoteKind::WARNING)
    gtk_widget_show(note.icon);
  else
    gtk_widget_hide(note.icon);
  gtk_widget_show(note.box);
}
