// The values an interactive or last-values export starts from, and what
// the export dialog says it will write. Non-interactive exports write the
// arguments they are given and take none of this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/format/geometry_guess.h"
#include "core/save/image_layout.h"
#include "core/texts/read_back.h"

namespace rawyuv {

// The matrix of the known HiRes shape a picture of width × height has (the
// guess of its byte count, when that divides into this picture), else 1 × 1;
// in `order`.
Layout known_shape_layout(const GeometryGuess &guess, int64_t width, int64_t height,
                          ByteOrder order);

// An image's own layout when it has one (its last export by this plug-in,
// else its load); else the known shape's matrix or 1 × 1 in `kept_order`,
// the byte order of the last confirmed export. Never another image's
// matrix.
Layout starting_layout(const std::optional<ImageLayout> &image, const GeometryGuess &guess,
                       int64_t width, int64_t height, ByteOrder kept_order);

// The console line after a save that wrote `written` (as save_geometry
// cuts the picture) in `order` when a guessing load would read the file as
// another geometry (read_back.h), else "": for an interactive save in the
// dialogs' words (ArgumentWording::DIALOG), else naming the call.
std::string save_read_back_line(const Geometry &written, ByteOrder order,
                                const char *exact_procedure, const char *display_name,
                                ArgumentWording wording);

// The dialog's note of what the export writes, and whether that differs
// from what the image was loaded with (the dialog marks it then):
//   "Writes 4 sub-images of 500 × 250, 1,000,000 bytes."
// and, for an image that was loaded, always a second line:
//   "The image was loaded as 2 × 2 sub-images, UYVY."
struct ExportNote {
  std::string text;
  bool differs_from_load;
};
ExportNote export_note(uint32_t width, uint32_t height, const Layout &chosen,
                       const std::optional<Layout> &loaded);

// Both notes of the export dialogs for the values chosen now: the one
// above, and under the fields the read-back hint in the words of the
// dialogs ("The file will load as ...; to load it as written, open it
// with ...", read_back.h) or "".
struct ExportNotes {
  ExportNote written;
  std::string read_back;
};
ExportNotes export_notes(uint32_t width, uint32_t height, const Layout &chosen,
                         const std::optional<Layout> &loaded);

// Every read-back hint the export dialog of a width × height picture can
// show, one for each matrix and byte order that has one: the dialog keeps
// room for the longest, so that it keeps its size while the user types.
std::vector<std::string> read_back_dialog_texts(uint32_t width, uint32_t height);

}  // namespace rawyuv
