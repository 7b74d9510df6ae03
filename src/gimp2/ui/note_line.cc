#include "gimp2/ui/note_line.h"

#include <vector>

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "core/dialogs/dialog_layout.h"
#include "core/dialogs/dialog_notes.h"

namespace rawyuv::gimp2 {

namespace {

// Object data of a label whose note keeps room for given texts: the
// texts, as the markup show_note would give them.
constexpr char ROOM_TEXTS_KEY[] = "rawyuv-room-texts";

// The height of `markup` in the label's font, wrapped at `wrap_width`
// (-1: not wrapped).
gint markup_height(GtkWidget *label, const gchar *markup, gint wrap_width) {
  PangoLayout *layout = gtk_widget_create_pango_layout(label, nullptr);
  if (wrap_width > 0) {
    pango_layout_set_width(layout, wrap_width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  }
  pango_layout_set_markup(layout, markup, -1);
  gint width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return height;
}

// The height of NOTE_LINES lines of bold text, or of the tallest of the
// texts the note keeps room for, in the label's font.
gint reserved_height(GtkWidget *label) {
  gint height = markup_height(label, NOTE_ROOM_MARKUP, -1);
  const auto *texts =
      static_cast<const std::vector<std::string> *>(g_object_get_data(G_OBJECT(label), ROOM_TEXTS_KEY));
  if (texts != nullptr) {
    gint wrap_width = -1;
    gtk_widget_get_size_request(label, &wrap_width, nullptr);
    for (const std::string &markup : *texts)
      height = MAX(height, markup_height(label, markup.c_str(), wrap_width));
  }
  return height;
}

// The label asks for that room whatever its text, so that the dialog
// keeps its size while the note changes.
void request_reserved_lines(GtkWidget *label, GtkRequisition *requisition, gpointer /*unused*/) {
  requisition->height = MAX(requisition->height, reserved_height(label));
}

void free_texts(gpointer texts) { delete static_cast<std::vector<std::string> *>(texts); }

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

void keep_room_for(NoteLine *note, const std::vector<std::string> &warnings) {
  if (warnings.empty())
    return;  // the note never shows: no room is kept
  auto *texts = new std::vector<std::string>;
  for (const std::string &text : warnings) texts->push_back(note_markup(text, true));
  g_object_set_data_full(G_OBJECT(note->label), ROOM_TEXTS_KEY, texts, free_texts);
  note->keeps_room = true;
  gtk_widget_show(note->box);
  gtk_widget_queue_resize(note->label);
}

void show_note(const NoteLine &note, const std::string &text, NoteKind kind) {
  if (text.empty() && !note.keeps_room) {
    gtk_widget_hide(note.box);
    return;
  }
  gtk_label_set_markup(GTK_LABEL(note.label), note_markup(text, kind == NoteKind::WARNING).c_str());
  if (kind == NoteKind::WARNING && !text.empty())
    gtk_image_set_from_stock(GTK_IMAGE(note.icon), GIMP_ICON_DIALOG_WARNING, GTK_ICON_SIZE_BUTTON);
  else
    gtk_image_clear(GTK_IMAGE(note.icon));
  gtk_widget_show(note.box);
}

}  // namespace rawyuv::gimp2
