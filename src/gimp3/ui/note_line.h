// A line of text under a dialog's fields that tells the user something
// about the values chosen: plain, or marked with a warning icon and bold
// type when the values will not give what the user may expect.
#pragma once

#include <string>

#include <gtk/gtk.h>

struct NoteLine {
  GtkWidget *box;    // holds the icon and the label
  GtkWidget *icon;   // shown only for a warning
  GtkWidget *label;  // wraps at the width given
};

// Makes an empty, hidden note line; the caller packs `box`.
NoteLine note_line_new(gint wrap_width);

enum class NoteKind { PLAIN, WARNING };

// Shows `text` (hides the line when it is empty).
void show_note(const NoteLine &note, const std::string &text, NoteKind kind);
