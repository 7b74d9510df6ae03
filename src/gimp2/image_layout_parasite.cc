/*
 * Keeps an ImageLayout on a GIMP image as a parasite, written and read under the same name.
 */
#include "gimp2/image_layout_parasite.h"

#include <string>

namespace rawyuv::gimp2 {

std::optional<ImageLayout> image_layout_of(gint32 image_id) {
  GimpParasite *parasite = gimp_image_get_parasite(image_id, IMAGE_LAYOUT_PARASITE);
  if (parasite == nullptr)
    return std::nullopt;
  // The data pointer points into the parasite, so the layout is parsed before the parasite is
  // freed.
  const std::optional<ImageLayout> layout =
      image_layout_from(gimp_parasite_data(parasite), gimp_parasite_data_size(parasite));
  gimp_parasite_free(parasite);
  return layout;
}

void keep_image_layout(gint32 image_id, const ImageLayout &layout) {
  const std::string bytes = image_layout_bytes(layout);
  // Flags 0: neither persistent nor undoable, so the image stays clean.
  GimpParasite *parasite =
      gimp_parasite_new(IMAGE_LAYOUT_PARASITE, 0, guint32(bytes.size()), bytes.data());
  // GIMP receives its own copy, so the local parasite is still freed here.
  gimp_image_attach_parasite(image_id, parasite);
  gimp_parasite_free(parasite);
}

}  // namespace rawyuv::gimp2
