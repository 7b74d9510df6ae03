// Byte counts and what they mean for a load, in the words both shells'
// dialogs and messages use, so that every host shows the same text.
#pragma once

#include <cstdint>
#include <string>

#include "core/format/geometry.h"
#include "core/format/geometry_guess.h"

namespace rawyuv {

// A count with a comma between each group of three digits: "16,588,800",
// "-1".
std::string with_thousands(int64_t count);

// The bytes the picture of `g` takes against the file's size.
struct NeededBytes {
  int64_t needed;     // picture_bytes(g)
  int64_t file_size;  // as examined, -1 when not known
  bool differs() const { return needed != file_size; }
  // More bytes needed than the file holds: the load will be refused.
  bool short_of_file() const { return needed > file_size; }
};

NeededBytes needed_bytes(const Geometry &g, int64_t file_size);

//   "needs 16,588,800 bytes; the file has 1,200,000"   (they differ)
//   "needs 1,486,848 bytes, as many as the file has"   (they agree)
//   "needs 16 bytes; the file's size is not known"     (size -1)
std::string needed_bytes_text(const NeededBytes &n);

// The file a dialog reads, by the name a user knows it by:
//   "pattern.422, 1,486,848 bytes"
std::string file_size_text(const char *display_name, int64_t file_size);

// Why the size chose no geometry, for the dialog that then asks for one;
// "" when the guess found one:
//   "No known geometry has 4,800 bytes: enter the width, height and matrix."
//   "1,000,001 bytes cannot be a whole picture: enter the width, height and
//    matrix."  (odd, or below 4)
std::string guess_miss_note(const GeometryGuess &guess, int64_t byte_count);

}  // namespace rawyuv
