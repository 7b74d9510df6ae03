/*
 * Works out whether a file's size makes a guessing load pick another geometry than the one
 * written, and words the hint for that case. read_back_geometry comes first: the geometry it
 * returns, if any, is the read_as of the console line or the dialog text. Both take their middle
 * from hint and differ in what they put before and after it.
 */
#include "core/texts/read_back.h"

#include "core/format/geometry_guess.h"
#include "core/report/reason.h"
#include "core/texts/size_text.h"

namespace rawyuv {

namespace {

// Every sub-image row is a row of the picture, in picture order.
bool rows_of_picture(const Geometry &g) { return g.across == 1 || g.height == 1; }

std::string exact_arguments(const Geometry &written, ByteOrder order, ArgumentWording wording) {
  // Both patterns take the same five integers in the same order, so one call fills either. DIALOG
  // does not get here: how_to_load returns before.
  const char *pattern =
      wording == ArgumentWording::NAMED
          ? "#:width %d #:height %d #:subimages-x %d #:subimages-y %d #:raw-type %d"
          : "width %d, height %d, subimages-x %d, subimages-y %d, raw-type %d";
  return format_text(pattern, written.width, written.height, written.across, written.down,
                     static_cast<int>(raw_type_of(order)));
}

// How to load the file as written: what to type into the load dialog, or
// the call that does it.
std::string how_to_load(const Geometry &written, ByteOrder order, const char *exact_procedure,
                        ArgumentWording wording) {
  if (wording == ArgumentWording::DIALOG)
    return format_text("open it with width %d, height %d, %d \u00d7 %d sub-images, %s",
                       written.width, written.height, written.across, written.down,
                       byte_order_name(order));
  return std::string("call ") + exact_procedure + " with " +
         exact_arguments(written, order, wording);
}

// What follows the subject in both texts, without an end.
std::string hint(const Geometry &written, const Geometry &read_as, ByteOrder order,
                 const char *exact_procedure, ArgumentWording wording) {
  return "will load as " + geometry_words(read_as) + ", the geometry its " +
         with_thousands(picture_bytes(written)) + " bytes are guessed as; to load it as written, " +
         how_to_load(written, order, exact_procedure, wording);
}

}  // namespace

std::string geometry_words(const Geometry &g) {
  if (g.across == 1 && g.down == 1)
    return format_text("one picture of %d \u00d7 %d", g.width, g.height);
  return format_text("%d \u00d7 %d sub-images of %d \u00d7 %d", g.across, g.down, g.width,
                     g.height);
}

bool same_layout(const Geometry &a, const Geometry &b) {
  if (a == b)
    return true;
  // Equal picture sizes are not enough: 3840 × 2160 as one picture and as 2 × 2 sub-images of 1920
  // × 1080 agree in both, but the second has across 2 and height 1080, so its stored rows are not
  // picture rows. One picture of 1920 × 1080 and 1 × 2 sub-images of 1920 × 540 are the same
  // layout.
  return picture_width(a) == picture_width(b) && picture_height(a) == picture_height(b) &&
         rows_of_picture(a) && rows_of_picture(b);
}

std::optional<Geometry> read_back_geometry(const Geometry &written) {
  const GeometryGuess guess = guess_geometry(picture_bytes(written));
  // found() is tested first, so the geometry of a miss is never compared.
  if (!guess.found() || same_layout(guess.geometry, written))
    return std::nullopt;
  return guess.geometry;
}

std::string read_back_console_line(const Geometry &written, const Geometry &read_as,
                                   ByteOrder order, const char *exact_procedure,
                                   const char *display_name, ArgumentWording wording) {
  // The name is joined on, not used as a format, so a percent sign in it stays as it is.
  return "'" + std::string(display_name) + "' " +
         hint(written, read_as, order, exact_procedure, wording) + "\n";
}

std::string read_back_dialog_text(const Geometry &written, const Geometry &read_as,
                                  ByteOrder order, const char *exact_procedure,
                                  ArgumentWording wording) {
  return "The file " + hint(written, read_as, order, exact_procedure, wording) + ".";
}

}  // namespace rawyuv
