#include "gimp3/ui/note_line.h"

#include <vector>

#include <libgimp/gimpui.h>

#include "core/dialogs/dialog_layout.h"
#include "core/dialogs/dialog_notes.h"

namespace rawyuv::gimp3 {

namespace {

// Object data of a label whose note keeps room for given texts: the
// texts, as the markup show_note would give them.
constexpr char ROOM_TEXTS_KEY[] = "rawyuv-room-texts";
// Object data of the label: the width it wraps at.
constexpr char WRAP_WIDTH_KEY[] = "rawyuv-wrap-width";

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

// Room for NOTE_LINES lines of bold text, or for the tallest of the texts
// the note keeps room for, in the label's font, whatever its text, so that
// the dialog keeps its size while the note changes; taken again whenever
// the label's style (its font) changes.
void reserve_lines(GtkWidget *label, gpointer /*unused*/) {
  const gint wrap_width = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(label), WRAP_WIDTH_KEY));
  gint height = markup_height(label, NOTE_ROOM_MARKUP, -1);
  const auto *texts = static_cast<const std::vector<std::string> *>(
      g_object_get_data(G_OBJECT(label), ROOM_TEXTS_KEY));
  if (texts != nullptr)
    for (const std::string &markup : *texts)
      height = MAX(height, markup_height(label, markup.c_str(), wrap_width));
  gtk_widget_set_size_request(label, wrap_width, height);
}

void free_texts(gpointer texts) { delete static_cast<std::vector<std::string> *>(texts); }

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
  g_object_set_data(G_OBJECT(note.label), WRAP_WIDTH_KEY, GINT_TO_POINTER(wrap_width));
  gtk_widget_set_size_request(note.label, wrap_width, -1);
  gtk_label_set_max_width_chars(GTK_LABEL(note.label), 1);
  reserve_lines(note.label, nullptr);
  g_signal_connect(note.label, "style-updated", G_CALLBACK(reserve_lines), nullptr);
  gtk_box_pack_start(GTK_BOX(note.box), note.label, FALSE, FALSE, 0);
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
  reserve_lines(note->label, nullptr);
  gtk_widget_show(note->box);
}

void show_note(const NoteLine &note, const std::string &text, NoteKind kind) {
  if (text.empty() && !note.keeps_room) {
    gtk_widget_hide(note.box);
    return;
  }
  gtk_label_set_markup(GTK_LABEL(note.label), note_markup(text, kind == NoteKind::WARNING).c_str());
  if (kind == NoteKind::WARNING && !text.empty())
    gtk_image_set_from_icon_name(GTK_IMAGE(note.icon), GIMP_ICON_DIALOG_WARNING,
                                 GTK_ICON_SIZE_BUTTON);
  else
    gtk_image_clear(GTK_IMAGE(note.icon));
  gtk_widget_show(note.box);
}

}  // namespace rawyuv::gimp3
