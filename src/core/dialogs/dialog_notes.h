// The rules of the dialogs' note lines, held once for both GIMP shells:
// a warning is set in bold (each shell adds its warning icon), and the load
// dialog's note of the bytes needed is a warning when the file has another
// number of bytes, with Open off while the file is too short (the load
// would be refused).
#pragma once

#include <cstdint>
#include <string>

#include "core/format/geometry.h"

namespace rawyuv {

// `text` as Pango markup: escaped, in bold when it is a warning.
std::string note_markup(const std::string &text, bool warning);

// The load dialog's note of the bytes a geometry needs.
struct NeededBytesNote {
  std::string text;   // needed_bytes_text
  bool warning;       // the file has another number of bytes
  bool open_allowed;  // the file holds at least the bytes needed
};

NeededBytesNote needed_bytes_note(const Geometry &g, int64_t file_size);

}  // namespace rawyuv
