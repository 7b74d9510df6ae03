/*
 * Builds the dialogs' note markup and takes a note's text, warning and permission from one result,
 * so that they agree.
 */
#include "core/dialogs/dialog_notes.h"

#include <glib.h>

#include "core/texts/size_text.h"

namespace rawyuv {

std::string note_markup(const std::string &text, bool warning) {
  // Escaped before the tags go on, so that a < in the text shows as itself.
  gchar *escaped = g_markup_escape_text(text.c_str(), -1);
  const std::string markup = warning ? std::string("<b>") + escaped + "</b>" : std::string(escaped);
  g_free(escaped);
  return markup;
}

NeededBytesNote needed_bytes_note(const Geometry &g, int64_t file_size) {
  const NeededBytes needed = needed_bytes(g, file_size);
  return {needed_bytes_text(needed), needed.differs(), !needed.short_of_file()};
}

}  // namespace rawyuv
