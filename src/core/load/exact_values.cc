/*
 * Judges the geometry values given to a load and words the refusal, an error code with a message
 * naming the file, when they cannot be used. The functions share no state and look only at their
 * arguments. Those returning an optional give nullopt when the load may go on; the other two build
 * a refusal unconditionally, so their callers have already decided.
 */
#include "core/load/exact_values.h"

#include "core/texts/size_text.h"

namespace rawyuv {

// The first check that fails gives the message: 0 × 0 with raw type 7 is told only about the size.
std::optional<Reason> exact_values_refusal(const Geometry &g, int32_t raw_type,
                                           const char *display_name) {
  if (g.width < 1 || g.height < 1)
    return Reason{G_FILE_ERROR_INVAL,
                  format_text("Could not open '%s': width and height must be 1 or more, not "
                              "%d \u00d7 %d",
                              display_name, g.width, g.height)};
  if (g.across < 1 || g.across > MAX_SUBIMAGES || g.down < 1 || g.down > MAX_SUBIMAGES)
    return Reason{G_FILE_ERROR_INVAL,
                  format_text("Could not open '%s': subimages-x and subimages-y must be 1 to %d, "
                              "not %d \u00d7 %d",
                              display_name, static_cast<int>(MAX_SUBIMAGES), g.across, g.down)};
  if (raw_type != raw_type_of(ByteOrder::UYVY) && raw_type != raw_type_of(ByteOrder::YUYV))
    return Reason{G_FILE_ERROR_INVAL,
                  format_text("Could not open '%s': raw-type must be 0 (UYVY) or 1 (YUYV), "
                              "not %d",
                              display_name, raw_type)};
  return std::nullopt;
}

Reason nothing_kept_refusal(const char *display_name) {
  return Reason{G_FILE_ERROR_INVAL,
                format_text("Could not open '%s': no geometry is kept from an earlier "
                            "interactive load; give it with RUN-NONINTERACTIVE",
                            display_name)};
}

std::optional<Reason> partial_values_refusal(const Geometry &given, const GeometryGuess &guess,
                                             int64_t byte_count, const char *display_name) {
  // Exactly one side is positive, as in 800 × 0, so the size check of exact_values_refusal is sure
  // to refuse it. The raw type passed is just a valid one; it never shows in the message.
  if ((given.width > 0) != (given.height > 0))
    return exact_values_refusal(given, raw_type_of(ByteOrder::UYVY), display_name);
  // A 1 × 1 matrix without a size passes here even when the guess found nothing.
  if (has_size(given) || (given.across == 1 && given.down == 1))
    return std::nullopt;
  // The guess supplies the missing size only if its matrix is the one asked for; a 5 × 5 request
  // against a guess of 1 × 1 goes on to the refusal.
  if (guess.found() && guess.geometry.across == given.across && guess.geometry.down == given.down)
    return std::nullopt;
  const std::string bytes = with_thousands(byte_count);
  const std::string size_gives =
      guess.found()
          ? "the file's " + bytes + " bytes are guessed as " + geometry_words(guess.geometry)
          : "no known geometry has " + bytes + " bytes";
  // size_gives is a named string, so the pointer from c_str() stays valid while the message is
  // formatted.
  return Reason{G_FILE_ERROR_INVAL,
                format_text("Could not open '%s': subimages-x %d and subimages-y %d need a "
                            "width and height; %s",
                            display_name, given.across, given.down, size_gives.c_str())};
}

// The wording changes only how the arguments are spelled; the procedure's name comes from the
// caller.
Reason no_geometry_refusal(int64_t byte_count, const char *exact_procedure,
                           ArgumentWording wording, const char *display_name) {
  const char *arguments = wording == ArgumentWording::NAMED
                              ? "#:width, #:height, #:subimages-x, #:subimages-y and #:raw-type"
                              : "its width, height, subimages-x, subimages-y and raw-type";
  return Reason{G_FILE_ERROR_INVAL,
                format_text("Could not open '%s': no known geometry has %s bytes; to load it, "
                            "call %s with %s",
                            display_name, with_thousands(byte_count).c_str(), exact_procedure,
                            arguments)};
}

}  // namespace rawyuv
