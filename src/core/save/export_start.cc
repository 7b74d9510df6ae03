/*
 * Picks the layout an export begins with and words what the export will write. Every text is built
 * on the geometry that save_geometry returns, not on the matrix the user chose, so the notes agree
 * with the rows encode_picture writes for that geometry. The read-back hints come from comparing
 * that geometry with what read_back_geometry gives for it; no result there means no hint.
 */
#include "core/save/export_start.h"

#include "core/report/reason.h"
#include "core/save/encode_picture.h"
#include "core/texts/size_text.h"

namespace rawyuv {

namespace {

std::string written_words(const Geometry &g) {
  if (g.across == 1 && g.down == 1)
    return format_text("one picture of %d \u00d7 %d", g.width, g.height);
  return format_text("%d sub-images of %d \u00d7 %d", g.across * g.down, g.width, g.height);
}

std::string matrix_words(const Layout &l) {
  if (l.across == 1 && l.down == 1)
    return std::string("one picture, ") + byte_order_name(l.order);
  return format_text("%d \u00d7 %d sub-images, %s", l.across, l.down, byte_order_name(l.order));
}

}  // namespace

Layout known_shape_layout(const GeometryGuess &guess, int64_t width, int64_t height,
                          ByteOrder order) {
  // Both sides must match, since pictures of different shapes can have the same byte count: a
  // guess of 1000 × 500 must not lend its matrix to a picture of 500 × 1000.
  if (guess.found() && picture_width(guess.geometry) == width &&
      picture_height(guess.geometry) == height)
    return Layout{order, guess.geometry.across, guess.geometry.down};
  return Layout{order, 1, 1};
}

Layout starting_layout(const std::optional<ImageLayout> &image, const GeometryGuess &guess,
                       int64_t width, int64_t height, ByteOrder kept_order) {
  // The image's own layout is taken without checking it against the present size; if its matrix no
  // longer divides the picture, save_geometry falls back to 1 × 1 later.
  if (image)
    return image->current;
  return known_shape_layout(guess, width, height, kept_order);
}

ExportNote export_note(uint32_t width, uint32_t height, const Layout &chosen,
                       const std::optional<Layout> &loaded) {
  const Geometry written = save_geometry(width, height, chosen.across, chosen.down);
  std::string text = "Writes " + written_words(written) + ", " +
                     with_thousands(picture_bytes(written)) + " bytes.";
  // Always a second line for a loaded image, so that the dialog keeps its
  // size as the choice changes.
  if (loaded)
    text += "\nThe image was loaded as " + matrix_words(*loaded) + ".";
  // Compares the matrix really written, not the one chosen: 3 × 3 does not divide 1000 × 500, so 1
  // × 1 is written, which equals a load as 1 × 1 in the same byte order.
  const bool differs =
      loaded && !(Layout{chosen.order, written.across, written.down} == *loaded);
  return ExportNote{text, differs};
}

std::string save_read_back_line(const Geometry &written, ByteOrder order,
                                const char *exact_procedure, const char *display_name,
                                ArgumentWording wording) {
  const std::optional<Geometry> read_as = read_back_geometry(written);
  return read_as ? read_back_console_line(written, *read_as, order, exact_procedure,
                                          display_name, wording)
                 : std::string();
}

ExportNotes export_notes(uint32_t width, uint32_t height, const Layout &chosen,
                         const std::optional<Layout> &loaded) {
  const Geometry geometry = save_geometry(width, height, chosen.across, chosen.down);
  const std::optional<Geometry> read_as = read_back_geometry(geometry);
  return ExportNotes{export_note(width, height, chosen, loaded),
                     read_as ? read_back_dialog_text(geometry, *read_as, chosen.order, "",
                                                     ArgumentWording::DIALOG)
                             : std::string()};
}

std::vector<std::string> read_back_dialog_texts(uint32_t width, uint32_t height) {
  std::vector<std::string> out;
  for (const ByteOrder order : {ByteOrder::UYVY, ByteOrder::YUYV})
    for (int32_t across = 1; across <= MAX_SUBIMAGES; ++across)
      for (int32_t down = 1; down <= MAX_SUBIMAGES; ++down) {
        // Matrices that do not divide the picture all become 1 × 1 here, so the same text can
        // appear several times; that does not change which one is longest.
        const Geometry geometry = save_geometry(width, height, across, down);
        if (const std::optional<Geometry> read_as = read_back_geometry(geometry))
          out.push_back(read_back_dialog_text(geometry, *read_as, order, "",
                                              ArgumentWording::DIALOG));
      }
  return out;
}

}  // namespace rawyuv
