/*
 * Turns an image's layout record into a line of text and back, and builds the records for a load
 * and an export. Writer and reader must keep to one form, since text left over after the last
 * number is refused. The reader and both builders clamp the sub-image counts; the writer prints
 * what it is given.
 */
#include "core/save/image_layout.h"

#include <cstdio>
#include <cstring>

#include "core/report/reason.h"

namespace rawyuv {

namespace {

std::string layout_words(const Layout &l) {
  return format_text("%d %d %d", static_cast<int>(raw_type_of(l.order)), l.across, l.down);
}

Layout sane_layout(int raw_type, int across, int down) {
  return Layout{byte_order_from(raw_type), clamp_subimages(across), clamp_subimages(down)};
}

}  // namespace

std::string image_layout_bytes(const ImageLayout &layout) {
  return "loaded " + (layout.loaded ? layout_words(*layout.loaded) : std::string("none")) +
         " current " + layout_words(layout.current);
}

std::optional<ImageLayout> image_layout_from(const void *data, size_t size) {
  if (data == nullptr || size == 0 || size > 64)
    return std::nullopt;
  // A copy with an end, so that sscanf never reads past the parasite.
  char text[65];
  memcpy(text, data, size);
  text[size] = '\0';
  if (strlen(text) != size)
    return std::nullopt;  // a NUL inside
  int values[6];
  int end = 0;
  // The text has the loaded layout first, ImageLayout has it second, hence values 3 to 5 before 0
  // to 2. %n does not count towards the 6. "loaded 1 2 2 current 0 1 1" passes with end and size
  // both 26; a newline after it makes size 27 and is refused.
  if (sscanf(text, "loaded %d %d %d current %d %d %d%n", &values[0], &values[1], &values[2],
             &values[3], &values[4], &values[5], &end) == 6 &&
      size_t(end) == size)
    return ImageLayout{sane_layout(values[3], values[4], values[5]),
                       sane_layout(values[0], values[1], values[2])};
  end = 0;
  if (sscanf(text, "loaded none current %d %d %d%n", &values[3], &values[4], &values[5],
             &end) == 3 &&
      size_t(end) == size)
    return ImageLayout{sane_layout(values[3], values[4], values[5]), std::nullopt};
  return std::nullopt;
}

ImageLayout loaded_layout(const Geometry &g, ByteOrder order) {
  const Layout layout{order, clamp_subimages(g.across), clamp_subimages(g.down)};
  return ImageLayout{layout, layout};
}

// The loaded layout is carried over unchanged, so a chain of exports does not lose it.
ImageLayout exported_layout(const std::optional<ImageLayout> &before, const Geometry &written,
                            ByteOrder order) {
  return ImageLayout{Layout{order, clamp_subimages(written.across), clamp_subimages(written.down)},
                     before ? before->loaded : std::nullopt};
}

}  // namespace rawyuv
