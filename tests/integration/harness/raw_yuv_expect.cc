/*
 * Makes seeded inputs, works out what GIMP should give for them, and compares. Decoding and
 * encoding visit the picture pixel by pixel and share one addressing scheme: find the sub-image,
 * then the stored row, then the 4-byte pair within it. PPM files carry pictures to and from GIMP,
 * and both readers report failure through an empty result instead of throwing. The comparisons
 * check sizes before contents, so a failed read shows up as a size mismatch whenever something was
 * expected.
 */
#include "harness/raw_yuv_expect.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/format/layout.h"
#include "core/pixels/pixel_convert.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace rawyuv_test {

namespace {

struct Offsets {
  // Here y is the left pixel's luma; the right pixel's lies 2 bytes further. YUYV thus reads Y Cb
  // Y Cr, and the other order Cb Y Cr Y.
  int y, u, v;
};

// Where luma, Cb and Cr lie within a 4-byte pair.
Offsets offsets_for(ByteOrder order) {
  return order == ByteOrder::YUYV ? Offsets{0, 1, 3} : Offsets{1, 0, 2};
}

}  // namespace

RawYuvVals record(int32_t valid, int32_t processors, int32_t width, int32_t height,
                  int32_t across, int32_t down, int32_t raw_type) {
  return RawYuvVals{valid, processors, width, height, across, down, raw_type};
}

Bytes random_bytes(size_t count, uint32_t seed) {
  // mt19937's output is fixed by the C++ standard, so the bytes are the
  // same with every compiler.
  std::mt19937 generator(seed);
  Bytes bytes(count);
  // Each byte is the top 8 bits of one 32-bit output, so a shorter run with the same seed is a
  // prefix of a longer one.
  for (uint8_t &b : bytes)
    b = static_cast<uint8_t>(generator() >> 24);
  return bytes;
}

Bytes random_raw_file(const Geometry &g, uint32_t seed) {
  // Two bytes per pixel: 3 x 2 sub-images, 2 across and 1 down, need 24 bytes. The leading size_t
  // keeps the product out of int arithmetic.
  return random_bytes(size_t(g.width) * g.height * g.across * g.down * 2, seed);
}

Picture random_picture(int width, int height, uint32_t seed) {
  return Picture{width, height, random_bytes(size_t(width) * height * 3, seed)};
}

Picture decode_expected(const Bytes &file, const RawFormat &f) {
  const Geometry &g = f.geometry;
  const Offsets o = offsets_for(f.order);
  Picture out;
  out.width = g.width * g.across;
  out.height = g.height * g.down;
  out.rgb.assign(size_t(out.width) * out.height * 3, 0);
  const uint8_t no_cr = 0;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // Column of the sub-image, then the column inside it: with width 4, x = 5 gives tx = 1 and j
      // = 1.
      const int tx = x / g.width;
      const int j = x % g.width;
      const int64_t row = stored_row_offset(g, tx, y / g.height, y % g.height);
      const int64_t pair = row + 4 * (j / 2);
      // With width 3, j = 2 starts a pair at row + 4, but the row has only 6 bytes. A Cr read
      // there would land at row + 6 or row + 7, outside this row, hence the fixed 0.
      const bool half_pair = g.width % 2 == 1 && j == g.width - 1;
      // A file too short for the geometry throws std::out_of_range from at() instead of being read
      // past its end.
      const uint8_t *luma = &file.at(row + o.y + 2 * j);
      const uint8_t *cb = &file.at(pair + o.u);
      const uint8_t *cr = half_pair ? &no_cr : &file.at(pair + o.v);
      ycbcr_to_rgb(luma, cb, cr, &out.rgb[(size_t(y) * out.width + x) * 3]);
    }
  }
  return out;
}

Bytes encode_expected(const Picture &picture, const RawFormat &f) {
  const Geometry &g = f.geometry;
  // The sub-images must tile the picture exactly, because the output size comes from the picture
  // while the offsets come from the geometry.
  if (picture.width != g.width * g.across || picture.height != g.height * g.down)
    throw std::invalid_argument("geometry does not cover the picture");
  const Offsets o = offsets_for(f.order);
  Bytes out(size_t(picture.width) * picture.height * 2, 0);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int tx = x / g.width;
      const int j = x % g.width;
      const int64_t row = stored_row_offset(g, tx, y / g.height, y % g.height);
      const int64_t pair = row + 4 * (j / 2);
      uint8_t luma, cb, cr;
      // Every pixel is converted, but a right pixel contributes only its luma; its chroma is
      // dropped, not averaged in.
      rgb_to_ycbcr(picture.at(x, y), &luma, &cb, &cr);
      out.at(row + o.y + 2 * j) = luma;
      if (j % 2 == 0) {  // the left pixel of a pair gives the pair's chroma
        out.at(pair + o.u) = cb;
        if (j + 1 < g.width)  // an odd row's last half pair has no Cr
          out.at(pair + o.v) = cr;
      }
    }
  }
  return out;
}

void write_file(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

Bytes read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // An empty file gives the same result as an unreadable one; file_exists() tells them apart.
  if (!in)
    return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string &path) {
  struct stat st;
  // stat follows links, so a dangling link counts as missing, while a folder counts as existing.
  return stat(path.c_str(), &st) == 0;
}

void write_ppm(const std::string &path, const Picture &picture) {
  const std::string header =
      "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), picture.rgb.begin(), picture.rgb.end());
  write_file(path, bytes);
}

Picture read_ppm(const std::string &path) {
  const Bytes bytes = read_file(path);
  // Header: "P6", then width, height and maxval, each after white space
  // (and comments), then exactly one white-space byte before the pixels.
  size_t pos = 0;
  auto skip_space = [&] {
    while (pos < bytes.size()) {
      // Stops on the newline that ends the comment; the next round skips it as white space.
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n')
          ++pos;
      } else if (std::isspace(bytes[pos])) {
        ++pos;
      } else {
        break;
      }
    }
  };
  auto number = [&] {
    skip_space();
    long value = 0;
    bool any = false;
    while (pos < bytes.size() && std::isdigit(bytes[pos])) {
      value = value * 10 + (bytes[pos++] - '0');
      any = true;
    }
    // No digits gives -1, which the checks on width, height and maxval below all reject.
    return any ? value : -1;
  };
  Picture picture;
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6')
    return picture;
  pos = 2;
  const long width = number();
  const long height = number();
  const long maxval = number();
  if (width <= 0 || height <= 0 || maxval != 255 || pos >= bytes.size())
    return picture;
  // Steps over one byte only: the first pixel byte may itself be 10 or 32, and skip_space() would
  // swallow it.
  ++pos;
  const size_t count = size_t(width) * size_t(height) * 3;
  // Both missing and surplus bytes are refused: a 2 x 1 picture must have exactly 6 bytes left.
  if (bytes.size() - pos != count)
    return picture;
  // Filled in only after every check has passed, so each early return hands back width 0.
  picture.width = int(width);
  picture.height = int(height);
  picture.rgb.assign(bytes.begin() + long(pos), bytes.end());
  return picture;
}

::testing::AssertionResult same_pixels(const Picture &expected, const Picture &actual) {
  // Equal sizes let the loop below index both pictures with the same coordinates.
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure()
           << "picture is " << actual.width << " x " << actual.height << ", expected "
           << expected.width << " x " << expected.height;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const uint8_t *e = expected.at(x, y);
      const uint8_t *a = actual.at(x, y);
      if (e[0] != a[0] || e[1] != a[1] || e[2] != a[2])
        return ::testing::AssertionFailure()
               << "first difference at pixel (" << x << ", " << y << "): got " << int(a[0])
               << ", " << int(a[1]) << ", " << int(a[2]) << ", expected " << int(e[0]) << ", "
               << int(e[1]) << ", " << int(e[2]);
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_bytes(const Bytes &expected, const Bytes &actual) {
  // Two empty inputs compare as equal, so an unreadable file matches when no bytes are expected.
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << "file has " << actual.size() << " bytes, expected " << expected.size();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "first difference at byte %zu: got 0x%02X, expected 0x%02X",
                    i, actual[i], expected[i]);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rawyuv_test
