// What an image remembers of its raw 4:2:2 layout, so that its exports
// write it as it came and not as another picture was last written: the
// byte order and matrix it was loaded with, and those of its last export by
// this plug-in. Each shell keeps it on the image as a parasite that is not
// persistent (never saved into an XCF), attached by the load and renewed
// by each successful export.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/format/geometry.h"

namespace rawyuv {

// The parasite's name in both GIMPs.
constexpr char IMAGE_LAYOUT_PARASITE[] = "file-raw-yuv-422-layout";

// A byte order and a sub-image matrix.
struct Layout {
  ByteOrder order;
  int32_t across;
  int32_t down;
};

constexpr bool operator==(const Layout &a, const Layout &b) {
  return a.order == b.order && a.across == b.across && a.down == b.down;
}

struct ImageLayout {
  Layout current;                 // of the last export, else of the load
  std::optional<Layout> loaded;   // none: the image did not come from a .422
};

// The parasite's bytes: "loaded 1 2 2 current 0 1 1", or "loaded none
// current ..." for an image that was only exported.
std::string image_layout_bytes(const ImageLayout &layout);

// Reads the bytes of a parasite, which any script can attach, so they are
// outside input: none unless they hold the form above; counts are clamped
// to 1..5 and a byte order other than 1 is UYVY.
std::optional<ImageLayout> image_layout_from(const void *data, size_t size);

// What a load leaves on its image, and an export after it.
ImageLayout loaded_layout(const Geometry &g, ByteOrder order);
ImageLayout exported_layout(const std::optional<ImageLayout> &before, const Geometry &written,
                            ByteOrder order);

}  // namespace rawyuv
