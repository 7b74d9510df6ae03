// A picture in memory that takes what a decoder hands over and holds every
// call to the band contract of PixelSink: full-width bands top to bottom,
// each starting where the last ended, of the asked height but for the
// last, all from the thread that made the sink. A host with tiles of that
// height would write every band as whole tiles. Unwritten pixels hold 0x11.
// Also the reference picture the decoders are held to: every stored row
// converted on its own by the reference kernel and placed by the layout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/format/geometry.h"
#include "core/format/layout.h"
#include "core/pixels/float_row_reference.h"
#include "core/pixels/pixel_rows.h"
#include "core/pixels/row_reference.h"
#include "core/load/pixel_sink.h"

using namespace rawyuv;

namespace rawyuv_test {

class BandPicture : public PixelSink {
 public:
  struct Band {
    int32_t top, rows;
    bool operator==(const Band &o) const { return top == o.top && rows == o.rows; }
  };

  BandPicture(int64_t width, int64_t height, int32_t bpp = 3, int32_t band_rows = 128)
      : width_(width), height_(height), bpp_(bpp), band_rows_(band_rows),
        pixels_(size_t(width * height * bpp), 0x11) {}

  int32_t band_rows() const override { return band_rows_; }

  void put_band(const uint8_t *pixels, int32_t top, int32_t rows) override {
    bands.push_back(Band{top, rows});
    if (std::this_thread::get_id() != owner_)
      ++foreign_calls;
    const int64_t asked = std::clamp<int64_t>(band_rows_, 1, std::max<int64_t>(height_, 1));
    if (top != next_top_ || rows < 1 || top + rows > height_ ||
        (rows != asked && top + rows != height_)) {
      ADD_FAILURE() << "band of " << rows << " rows at row " << top << " after row "
                    << next_top_ << ", bands of " << asked << " asked, picture of "
                    << height_ << " rows";
      return;
    }
    if (on_band)
      on_band(top, rows);
    const size_t row_bytes = size_t(width_ * bpp_);
    if (bpp_ != 4) {
      std::memcpy(&pixels_[size_t(top) * row_bytes], pixels, size_t(rows) * row_bytes);
    } else {
      // The byte after R, G and B is the sink's own: the decoders never write it.
      for (size_t p = 0; p < size_t(rows * width_); ++p)
        std::memcpy(&pixels_[size_t(top) * row_bytes + p * size_t(bpp_)],
                    pixels + p * size_t(bpp_), 3);
    }
    next_top_ = top + rows;
  }

  void progress(double fraction) override {
    if (std::this_thread::get_id() != owner_)
      ++foreign_calls;
    fractions.push_back(fraction);
  }

  // Every row of the picture was handed over.
  bool complete() const { return next_top_ == height_; }
  int64_t rows_placed() const { return next_top_; }

  // R, G, B of pixel (x, y) packed as 0xRRGGBB.
  uint32_t at(int64_t x, int64_t y) const {
    const uint8_t *p = &pixels_[size_t((y * width_ + x) * bpp_)];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  const std::vector<uint8_t> &pixels() const { return pixels_; }

  std::vector<Band> bands;
  std::vector<double> fractions;
  int foreign_calls = 0;
  // Called with each band that keeps the contract, before it is copied.
  std::function<void(int32_t top, int32_t rows)> on_band;

 private:
  int64_t width_, height_;
  int32_t bpp_, band_rows_;
  std::vector<uint8_t> pixels_;
  int64_t next_top_ = 0;
  std::thread::id owner_ = std::this_thread::get_id();
};

// The picture of `file` under `g` and `order`: each stored row converted
// alone with the reference kernel (the float one for FLOAT_RGB_BPP) and put
// where the layout says, the bytes beyond each pixel's RGB left 0x11 as in
// BandPicture.
inline std::vector<uint8_t> reference_picture(const std::vector<uint8_t> &file,
                                              const Geometry &g, ByteOrder order,
                                              int32_t bpp = 3) {
  const int64_t width = picture_width(g);
  std::vector<uint8_t> picture(size_t(width * picture_height(g) * bpp), 0x11);
  for (int32_t ty = 0; ty < g.down; ++ty)
    for (int32_t tx = 0; tx < g.across; ++tx)
      for (int32_t r = 0; r < g.height; ++r) {
        const int64_t y = int64_t{g.height} * ty + r;
        uint8_t *pixels = &picture[size_t((y * width + int64_t{g.width} * tx) * bpp)];
        const uint8_t *row = &file[size_t(stored_row_offset(g, tx, ty, r))];
        if (bpp == FLOAT_RGB_BPP)
          unpack_row_float_reference(reinterpret_cast<float *>(pixels), row, g.width, order);
        else
          unpack_row_reference(pixels, row, g.width, bpp, order);
      }
  return picture;
}

}  // namespace rawyuv_test
