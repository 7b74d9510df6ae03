// Pictures that look like photographs, for the thumbnail tests: smooth
// gradients, soft round shapes and fine detail with mild noise, written as
// raw 4:2:2 files by the core's own row packer; and the full picture scaled
// down by exact box averages, which a thumbnail is held against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <vector>

#include "core/format/geometry.h"
#include "core/format/layout.h"
#include "core/pixels/row_codec.h"

using namespace rawyuv;

namespace rawyuv_test {

// R'G'B' pixel (x, y) of a W × H picture-like scene; `seed` moves it.
inline void picture_like_pixel(int64_t x, int64_t y, int64_t W, int64_t H, uint32_t seed,
                               uint8_t *rgb) {
  const double u = double(x) / double(W), v = double(y) / double(H);
  double r = 40 + 150 * u, g = 60 + 120 * v, b = 200 - 140 * u * v;
  // A soft bright disc and a darker one.
  const double d1 = std::hypot(u - 0.3, v - 0.4), d2 = std::hypot(u - 0.7, v - 0.65);
  const double disc1 = std::exp(-d1 * d1 * 40), disc2 = std::exp(-d2 * d2 * 25);
  r += 90 * disc1 - 50 * disc2;
  g += 70 * disc1 - 40 * disc2;
  b += 20 * disc1 + 30 * disc2;
  // Fine texture and noise, as a sensor gives.
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const double noise = double(h & 15) - 7.5;
  const double texture = 12 * std::sin(double(x) * 0.9) * std::sin(double(y) * 0.7);
  const double values[3] = {r + noise + texture, g + noise + texture, b + noise};
  for (int i = 0; i < 3; ++i)
    rgb[i] = uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, values[i]))));
}

// The raw file of `g` in `order` whose picture is `pixel(x, y, rgb)`.
template <typename PixelFn>
std::vector<uint8_t> raw_file_of(const Geometry &g, ByteOrder order, PixelFn pixel) {
  std::vector<uint8_t> file(size_t(picture_bytes(g)));
  std::vector<uint8_t> row(size_t(g.width) * 3);
  for (int32_t ty = 0; ty < g.down; ++ty)
    for (int32_t tx = 0; tx < g.across; ++tx)
      for (int32_t r = 0; r < g.height; ++r) {
        const int64_t y = int64_t{ty} * g.height + r;
        for (int32_t j = 0; j < g.width; ++j)
          pixel(int64_t{tx} * g.width + j, y, &row[size_t(j) * 3]);
        pack_row(&file[size_t(stored_row_offset(g, tx, ty, r))], row.data(), g.width, 3, order);
      }
  return file;
}

inline std::vector<uint8_t> picture_like_file(const Geometry &g, ByteOrder order,
                                              uint32_t seed = 1) {
  const int64_t W = picture_width(g), H = picture_height(g);
  return raw_file_of(g, order, [&](int64_t x, int64_t y, uint8_t *rgb) {
    picture_like_pixel(x, y, W, H, seed, rgb);
  });
}

// A W × H R'G'B' picture scaled to tw × th by the mean of every pixel of
// each box (box c of n over an extent spans c × extent / n up to the next).
inline std::vector<uint8_t> box_scaled(const std::vector<uint8_t> &picture, int64_t W, int64_t H,
                                       int32_t tw, int32_t th) {
  std::vector<uint8_t> out(size_t(tw) * size_t(th) * 3);
  for (int32_t r = 0; r < th; ++r) {
    const int64_t y0 = H * r / th, y1 = H * (r + 1) / th;
    for (int32_t c = 0; c < tw; ++c) {
      const int64_t x0 = W * c / tw, x1 = W * (c + 1) / tw;
      double sum[3] = {0, 0, 0};
      for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
          for (int i = 0; i < 3; ++i)
            sum[i] += picture[size_t((y * W + x) * 3 + i)];
      const double n = double((y1 - y0) * (x1 - x0));
      for (int i = 0; i < 3; ++i)
        out[(size_t(r) * size_t(tw) + size_t(c)) * 3 + size_t(i)] =
            uint8_t(std::lround(sum[i] / n));
    }
  }
  return out;
}

// Writes `head` and then `bytes` to a new file at `path` (a PPM's header
// and pixels, a raw file with no header); false when that fails.
inline bool write_bytes(const char *path, const std::string &head,
                        const std::vector<uint8_t> &bytes) {
  FILE *f = std::fopen(path, "wb");
  if (f == nullptr)
    return false;
  const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                  std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// How far one picture is from another of the same size.
struct PictureDistance {
  double mean;  // of the absolute differences of every byte
  int max;      // the largest of them
};

inline PictureDistance distance(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  PictureDistance d{0, 0};
  if (a.size() != b.size() || a.empty())
    return {1e9, 255};
  for (size_t i = 0; i < a.size(); ++i) {
    const int diff = std::abs(int(a[i]) - int(b[i]));
    d.mean += diff;
    d.max = std::max(d.max, diff);
  }
  d.mean /= double(a.size());
  return d;
}

}  // namespace rawyuv_test
