// The values every part of the format shares: the geometry of a raw 4:2:2
// picture, its byte order, and the limits and clamps that keep a geometry
// within what the plug-in reads and writes. The ground floor: includes
// nothing of this project.
#pragma once

#include <cstdint>

namespace rawyuv {

// The order of the four bytes of a pixel pair.
enum class ByteOrder : int32_t {
  UYVY = 0,  // Cb, Y0, Cr, Y1
  YUYV = 1,  // Y0, Cb, Y1, Cr
};

// A stored raw_type or a "raw-type" parameter: 1 is YUYV, every other
// value UYVY.
constexpr ByteOrder byte_order_from(int32_t raw_type) {
  return raw_type == static_cast<int32_t>(ByteOrder::YUYV) ? ByteOrder::YUYV : ByteOrder::UYVY;
}

constexpr int32_t raw_type_of(ByteOrder order) { return static_cast<int32_t>(order); }

// The byte order as the dialogs and messages name it.
constexpr const char *byte_order_name(ByteOrder order) {
  return order == ByteOrder::YUYV ? "YUYV" : "UYVY";
}

// One picture: a matrix of across × down sub-images of width × height
// pixels each, stored one after another (a single picture is 1 × 1). A
// width or height of 0 stands for "not known yet".
struct Geometry {
  int32_t width;   // of one sub-image, in pixels
  int32_t height;  // of one sub-image, in pixels
  int32_t across;  // sub-images side by side, 1..5 in geometries the plug-in makes
  int32_t down;    // sub-images one above the other, 1..5 likewise
};

constexpr bool operator==(const Geometry &a, const Geometry &b) {
  return a.width == b.width && a.height == b.height && a.across == b.across && a.down == b.down;
}
constexpr bool operator!=(const Geometry &a, const Geometry &b) { return !(a == b); }

// No size yet, one picture.
constexpr Geometry NO_GEOMETRY = {0, 0, 1, 1};

constexpr int32_t MAX_SUBIMAGES = 5;
// Processors a load may use: the calling thread and up to 31 workers.
constexpr int32_t MAX_PROCESSORS = 32;
// GIMP_MAX_IMAGE_SIZE, kept here so that the core needs no libgimp; each
// shell asserts at compile time that both agree.
constexpr int64_t MAX_PICTURE_SIDE = 524288;

// The whole picture, 64-bit: a geometry typed by a user or stored by a
// script may ask for more than 32 bits can count.
constexpr int64_t picture_width(const Geometry &g) { return int64_t{g.width} * g.across; }
constexpr int64_t picture_height(const Geometry &g) { return int64_t{g.height} * g.down; }
// Bytes the whole picture takes: 2 per pixel.
constexpr int64_t picture_bytes(const Geometry &g) {
  return picture_width(g) * picture_height(g) * 2;
}

// True when width and height are both known (positive).
constexpr bool has_size(const Geometry &g) { return g.width > 0 && g.height > 0; }

// Sub-image counts such as the save parameters "subimages-x" and
// "subimages-y": above 5 gives 5, 0 or below gives 1.
constexpr int32_t clamp_subimages(int32_t count) {
  return count > MAX_SUBIMAGES ? MAX_SUBIMAGES : count <= 0 ? 1 : count;
}

// Processors: above 32 gives 32, 0 or below gives 1.
constexpr int32_t clamp_processors(int64_t count) {
  return count > MAX_PROCESSORS ? MAX_PROCESSORS
         : count <= 0           ? 1
                                : static_cast<int32_t>(count);
}

// A geometry from outside (a stored record, a dialog) brought into range:
// a width or height that is not positive becomes 0 ("not known"), the
// sub-image counts are clamped to 1..5. Large sides stay; the load's checks
// refuse what GIMP cannot hold.
constexpr Geometry sanitized(const Geometry &g) {
  return Geometry{g.width > 0 ? g.width : 0, g.height > 0 ? g.height : 0,
                  clamp_subimages(g.across), clamp_subimages(g.down)};
}

}  // namespace rawyuv
