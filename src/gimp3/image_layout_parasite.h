// The layout an image remembers (core/save/image_layout.h), kept on the
// image as a parasite that is not persistent, so never saved into an XCF.
#pragma once

#include <optional>

#include <libgimp/gimp.h>

#include "core/save/image_layout.h"

namespace rawyuv::gimp3 {

// What the image remembers; none when nothing is attached or what is
// attached is no layout this plug-in wrote.
std::optional<ImageLayout> image_layout_of(GimpImage *image);

void keep_image_layout(GimpImage *image, const ImageLayout &layout);

}  // namespace rawyuv::gimp3
