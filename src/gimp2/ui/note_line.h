// A line of text under a dialog's fields that tells the user something
// about the values chosen: plain, or marked with a warning icon and bold
// type when the values will not give what the user may expect.
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace rawyuv::gimp2 {

struct NoteLine {
  GtkWidget *box;    // holds the icon and the label
  GtkWidget *icon;   // shown only for a warning
  GtkWidget *label;  // wraps at the width given
  bool keeps_room = false;  // shown, if empty, while it has no text
};

// Packs an empty, hidden note line into `content`.
NoteLine add_note_line(GtkWidget *content, gint wrap_width);

enum class NoteKind { PLAIN, WARNING };

// Makes the note keep room for the tallest of `warnings` (shown as
// warnings) from now on, and stay in place, empty, while it has no text:
// the dialog then keeps its size whichever of them it shows. Without
// any, the note stays as it was.
void keep_room_for(NoteLine *note, const std::vector<std::string> &warnings);

// Shows `text`; an empty one hides the line, unless it keeps room.
void show_note(const NoteLine &note, const std::string &text, NoteKind kind);

}  // namespace rawyuv::gimp2
