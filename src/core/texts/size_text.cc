/*
 * Turns byte counts into the sentences a load shows: what a geometry needs against the file's
 * size, and why a size led to no geometry. The counts in these texts go through with_thousands, so
 * their digits are grouped alike. The functions keep no state between calls.
 */
#include "core/texts/size_text.h"

#include <cinttypes>

#include "core/report/reason.h"

namespace rawyuv {

std::string with_thousands(int64_t count) {
  // Digits of the magnitude, from unsigned so that INT64_MIN has one too.
  const uint64_t magnitude = count < 0 ? 0 - static_cast<uint64_t>(count) : uint64_t(count);
  const std::string digits = format_text("%" PRIu64, magnitude);
  std::string out = count < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left are a multiple of three: 16588800 has
    // eight, so commas fall at i = 2 (six left) and i = 5 (three left), giving 16,588,800. Without
    // i > 0, 100 would become ,100.
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return out;
}

NeededBytes needed_bytes(const Geometry &g, int64_t file_size) {
  return NeededBytes{picture_bytes(g), file_size};
}

std::string needed_bytes_text(const NeededBytes &n) {
  // Tested first, as -1 would otherwise count as a size that differs and be printed as one.
  if (n.file_size < 0)
    return "needs " + with_thousands(n.needed) + " bytes; the file's size is not known";
  if (n.differs())
    return "needs " + with_thousands(n.needed) + " bytes; the file has " +
           with_thousands(n.file_size);
  return "needs " + with_thousands(n.needed) + " bytes, as many as the file has";
}

std::string file_size_text(const char *display_name, int64_t file_size) {
  return std::string(display_name) + ", " + with_thousands(file_size) + " bytes";
}

std::string guess_miss_note(const GeometryGuess &guess, int64_t byte_count) {
  switch (guess.miss) {
    case GuessMiss::NONE:
      break;
    case GuessMiss::NOT_PLAUSIBLE:
      // Odd or tiny; a size beyond 32 bits is merely one no camera writes.
      if (byte_count < 4 || byte_count % 2 != 0)
        return with_thousands(byte_count) +
               " bytes cannot be a whole picture: enter the width, height and matrix.";
      // An even count of 4 or more gets the words of NO_FIT.
      [[fallthrough]];
    case GuessMiss::NO_FIT:
      return "No known geometry has " + with_thousands(byte_count) +
             " bytes: enter the width, height and matrix.";
  }
  return "";
}

}  // namespace rawyuv
