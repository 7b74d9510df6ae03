/*
 * Stores a layout on an image as a byte string in one named parasite and reads it back, with the
 * core doing the encoding and decoding.
 */
#include "gimp3/image_layout_parasite.h"

#include <string>

namespace rawyuv::gimp3 {

std::optional<ImageLayout> image_layout_of(GimpImage *image) {
  GimpParasite *parasite = gimp_image_get_parasite(image, IMAGE_LAYOUT_PARASITE);
  if (parasite == nullptr)
    return std::nullopt;
  guint32 size = 0;
  gconstpointer data = gimp_parasite_get_data(parasite, &size);
  // Decoded before the free below, because data points into the parasite.
  const std::optional<ImageLayout> layout = image_layout_from(data, size);
  gimp_parasite_free(parasite);
  return layout;
}

void keep_image_layout(GimpImage *image, const ImageLayout &layout) {
  const std::string bytes = image_layout_bytes(layout);
  // Flags 0: neither persistent nor undoable, so the image stays clean.
  GimpParasite *parasite =
      gimp_parasite_new(IMAGE_LAYOUT_PARASITE, 0, guint32(bytes.size()), bytes.data());
  // GIMP keeps its own copy and replaces an earlier parasite of this name.
  gimp_image_attach_parasite(image, parasite);
  gimp_parasite_free(parasite);
}

}  // namespace rawyuv::gimp3
