// Sizes and timing of the dialogs, the same in either GIMP.
#pragma once

#include <cstdint>

namespace rawyuv {

// The geometry the load dialog opens with when nothing fits the file: the
// size of its preview, one picture.
constexpr int32_t DIALOG_DEFAULT_WIDTH = 350;
constexpr int32_t DIALOG_DEFAULT_HEIGHT = 233;

// The preview's size request, and the delay between a change and its
// redraw: changes within it fold into one.
constexpr int32_t PREVIEW_REQUEST_WIDTH = 350;
constexpr int32_t PREVIEW_REQUEST_HEIGHT = 233;
constexpr uint32_t PREVIEW_DELAY_MS = 70;

// Widths in pixels at which the notes under the fields wrap: the load
// dialog's (bytes needed, why the size chose nothing) and the save or
// export dialog's (how the file will read back).
constexpr int32_t LOAD_NOTE_WIDTH = 330;
constexpr int32_t SAVE_NOTE_WIDTH = 320;
// The save or export dialog's note above its fields (what the file will
// hold): wide enough for its two lines even in bold, and as wide with its
// warning icon as without, so that the dialog keeps its size as the choice
// changes.
constexpr int32_t EXPORT_NOTE_WIDTH = 380;
constexpr int32_t NOTE_ICON_ROOM = 30;

// Lines of text a note always has room for, so that the dialog keeps its
// size (and its buttons their place) while a note grows from one line to
// two.
constexpr int32_t NOTE_LINES = 2;
// Text of NOTE_LINES lines in the notes' boldest type (Pango markup): the
// room a note keeps is the height of this in its label's font.
constexpr char NOTE_ROOM_MARKUP[] = "<b>Xg</b>\n<b>Xg</b>";
static_assert(NOTE_LINES == 2, "NOTE_ROOM_MARKUP holds NOTE_LINES lines");

}  // namespace rawyuv
