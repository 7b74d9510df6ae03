// Inputs and expected results of the integration tests, computed here from
// the bytes the tests make. Expected pixels and bytes are built by random
// access, pixel by pixel, from the per-pixel conversions of the format core
// (ycbcr_to_rgb, rgb_to_ycbcr) and the row offsets of the file layout
// (stored_row_offset), never through the row codec, the sequential decoder
// or the writer that GIMP runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gimp2/settings.h"
#include "support/geometry.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace rawyuv_test {

using Bytes = std::vector<uint8_t>;

// An 8-bit RGB picture, 3 bytes per pixel, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  Bytes rgb;

  const uint8_t *at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

constexpr ByteOrder UYVY = ByteOrder::UYVY;
constexpr ByteOrder YUYV = ByteOrder::YUYV;

// A settings record as a script stores it.
RawYuvVals record(int32_t valid, int32_t processors, int32_t width, int32_t height,
                  int32_t across, int32_t down, int32_t raw_type);

// Bytes from a fixed seed; the same seed always gives the same bytes.
Bytes random_bytes(size_t count, uint32_t seed);
Picture random_picture(int width, int height, uint32_t seed);
// Exactly the bytes of a raw file with geometry g, random from the seed.
Bytes random_raw_file(const Geometry &g, uint32_t seed);

// The pixels a raw file of format `f` holds. Bytes after the picture are
// ignored. With an odd sub-image width the last pixel of a row has its
// luma and Cb in the row's last two bytes and gets Cr 0.
Picture decode_expected(const Bytes &file, const RawFormat &f);

// The bytes of `picture` written in format `f`: each pair carries the
// chroma of its left pixel; with an odd width the last pixel's luma and Cb
// fill the row's last two bytes.
Bytes encode_expected(const Picture &picture, const RawFormat &f);

void write_file(const std::string &path, const Bytes &bytes);
Bytes read_file(const std::string &path);  // empty when it cannot be read
bool file_exists(const std::string &path);

// Binary P6 with maxval 255.
void write_ppm(const std::string &path, const Picture &picture);
// Reads a binary P6 file; width 0 when it is missing or not P6 with 255.
Picture read_ppm(const std::string &path);

// Exact comparisons that name the first difference.
::testing::AssertionResult same_pixels(const Picture &expected, const Picture &actual);
::testing::AssertionResult same_bytes(const Bytes &expected, const Bytes &actual);

}  // namespace rawyuv_test
