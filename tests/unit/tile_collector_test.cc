// The tile collector between the decoders and a host that takes whole
// tiles fastest: every pixel arrives, only with the file's bytes, in whole
// tiles wherever its memory allows, and its memory stays within its bound.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/load/tile_collector.h"
#include "core/load/decode_parallel.h"
#include "core/load/decode_sequential.h"
#include "support/geometry.h"
#include "support/input_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::geometry;
using rawyuv_test::FunctionInput;

constexpr int32_t BPP = 3;
constexpr int32_t TILE = 8;  // tile width and height of the pretend host

// The picture as the decoders give it: written straight, row by row.
class PlainSink : public PixelSink {
 public:
  PlainSink(int32_t width, int32_t height) : width(width), pixels(size_t(width) * height * BPP) {}
  void put_rect(const uint8_t *p, int32_t x, int32_t y, int32_t w, int32_t rows) override {
    for (int32_t r = 0; r < rows; ++r)
      memcpy(&pixels[(size_t(y + r) * width + x) * BPP], p + size_t(r) * w * BPP, size_t(w) * BPP);
  }
  void progress(double) override {}
  int32_t width;
  Bytes pixels;
};

// A host that checks every pixel it is given against the picture it should
// become, the moment it is given: a pixel the collector never received
// cannot hide behind a later, correct write. Counts the writes that leave
// a tile partly covered (each costs a real host a fetch of the tile).
class CheckingHost : public RectWriter {
 public:
  CheckingHost(const Bytes &expected, int32_t width, int32_t height)
      : expected_(expected), width_(width), height_(height),
        written_(size_t(width) * height, 0) {}

  void write_rect(const uint8_t *p, size_t stride, int32_t x, int32_t y, int32_t w,
                  int32_t rows) override {
    ++writes;
    last_pixels = p;
    if (x < 0 || y < 0 || w <= 0 || rows <= 0 || x + w > width_ || y + rows > height_) {
      ADD_FAILURE() << "rectangle outside the picture at " << x << "," << y;
      return;
    }
    const bool whole_tiles = x % TILE == 0 && y % TILE == 0 &&
                             ((x + w) % TILE == 0 || x + w == width_) &&
                             ((y + rows) % TILE == 0 || y + rows == height_);
    if (!whole_tiles)
      ++partial_tile_writes;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t i = 0; i < w; ++i) {
        const size_t at = size_t(y + r) * width_ + x + i;
        if (memcmp(p + size_t(r) * stride + size_t(i) * BPP, &expected_[at * BPP], BPP) != 0)
          ++wrong_pixels;
        ++written_[at];
      }
    }
  }
  void progress(double) override {}

  // Pixels written no time at all, and pixels written more than once.
  int64_t unwritten() const { return std::count(written_.begin(), written_.end(), 0); }
  int64_t rewritten() const {
    return std::count_if(written_.begin(), written_.end(), [](int n) { return n > 1; });
  }

  int writes = 0;
  int partial_tile_writes = 0;
  int64_t wrong_pixels = 0;
  const uint8_t *last_pixels = nullptr;

 private:
  const Bytes &expected_;
  int32_t width_, height_;
  std::vector<int> written_;
};

// Raw bytes whose every pixel differs from its neighbours.
FunctionInput raw_input(const Geometry &g) {
  return FunctionInput(picture_bytes(g), [](int64_t i) { return uint8_t(i * 7 + i / 13); });
}

constexpr size_t TILE_BYTES = size_t(TILE) * TILE * BPP;

struct Case {
  const char *name;
  Geometry g;
  size_t max_held_tiles;
  int32_t processors;  // 1: sequential decoder, more: parallel
  bool whole_tiles;    // the bound lets every write cover whole tiles
};

// Through both decoders, the order in which a real load hands rectangles
// over: rows of one sub-image after another (the sequential decoder), jobs
// of up to 64 rows (the parallel one).
TEST(TileCollector, GivesTheDecodedPictureInWholeTilesWithinItsBuffers) {
  const Case cases[] = {
      {"one picture, rows in order", geometry(37, 29, 1, 1), 5, 1, true},
      {"one picture, parallel jobs", geometry(40, 150, 1, 1), 1, 4, true},
      {"2 x 2, sub-image edges inside tiles", geometry(13, 11, 2, 2), 16, 1, true},
      {"3 x 2 of odd sizes, parallel", geometry(19, 21, 3, 2), 64, 3, true},
      {"5 x 5, edge tiles of a whole matrix row held", geometry(11, 70, 5, 5), 64, 1, true},
      {"5 x 5, two tiles at most: sent unfinished", geometry(11, 70, 5, 5), 2, 1, false},
      {"5 x 5, parallel, one tile at most", geometry(11, 70, 5, 5), 1, 5, false},
      {"2 x 1, edges on tile edges, a sub-image's tiles at most", geometry(16, 20, 2, 1), 2, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t w = int32_t(picture_width(c.g)), h = int32_t(picture_height(c.g));
    const FunctionInput in = raw_input(c.g);
    PlainSink plain(w, h);
    ASSERT_EQ(decode_sequential(in, c.g, ByteOrder::UYVY, BPP, plain, false).status,
              DecodeStatus::DONE);

    CheckingHost host(plain.pixels, w, h);
    TileCollector collector(host,
                            TileLayout{w, h, BPP, TILE, TILE, c.max_held_tiles * TILE_BYTES});
    const DecodeResult result =
        c.processors > 1
            ? decode_parallel(in, c.g, ByteOrder::UYVY, BPP, collector, false, c.processors)
            : decode_sequential(in, c.g, ByteOrder::UYVY, BPP, collector, false);
    ASSERT_EQ(result.status, DecodeStatus::DONE);
    collector.finish();

    EXPECT_EQ(host.wrong_pixels, 0);
    EXPECT_EQ(host.unwritten(), 0);
    EXPECT_EQ(host.rewritten(), 0);
    if (c.whole_tiles) {
      EXPECT_EQ(host.partial_tile_writes, 0);
    }
    EXPECT_LE(collector.peak_buffer_bytes(), c.max_held_tiles * TILE_BYTES);
    // Taken again after finish, nothing more goes out.
    const int writes = host.writes;
    collector.finish();
    EXPECT_EQ(host.writes, writes);
  }
}

// What a band-wise decoder hands over, whole rows of tiles of the full
// width, goes on without a copy and without a buffer; a part of a tile row
// after them is collected as before.
TEST(TileCollector, HandsWholeRowsOfTilesOnAsTheyCame) {
  const int32_t w = 20, h = 30;  // tile rows at 0, 8, 16, 24 (6 rows)
  Bytes picture(size_t(w) * h * BPP);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = uint8_t(i * 5 + 1);
  CheckingHost host(picture, w, h);
  TileCollector collector(host, TileLayout{w, h, BPP, TILE, TILE, 3 * TILE_BYTES});

  collector.put_rect(picture.data(), 0, 0, w, 16);  // two whole tile rows
  EXPECT_EQ(host.writes, 1);
  EXPECT_EQ(host.last_pixels, picture.data());
  collector.put_rect(&picture[size_t(16) * w * BPP], 0, 16, w, 3);  // part of tile row 2
  EXPECT_EQ(host.writes, 1);
  collector.put_rect(&picture[size_t(19) * w * BPP], 0, 19, w, 11);  // its rest and row 3
  collector.finish();

  EXPECT_EQ(host.wrong_pixels, 0);
  EXPECT_EQ(host.unwritten(), 0);
  EXPECT_EQ(host.rewritten(), 0);
  EXPECT_EQ(host.partial_tile_writes, 0);
  EXPECT_EQ(collector.peak_buffer_bytes(), 3 * TILE_BYTES) << "the three tiles of row 2";
}

// A decode that ends early leaves tiles half received: finish hands on
// exactly the pixels that came, nothing the file did not give.
TEST(TileCollector, FinishGivesWhatCameOfTilesNotWhole) {
  const Geometry g = geometry(12, 20, 2, 1);
  const int32_t w = 24, h = 20;
  const FunctionInput full = raw_input(g);
  PlainSink plain(w, h);
  ASSERT_EQ(decode_sequential(full, g, ByteOrder::UYVY, BPP, plain, false).status,
            DecodeStatus::DONE);
  // The file ends in the middle of the second sub-image.
  const int64_t end = int64_t(12) * 2 * (20 + 7);
  const FunctionInput cut(end, [](int64_t i) { return uint8_t(i * 7 + i / 13); });

  CheckingHost host(plain.pixels, w, h);
  TileCollector collector(host, TileLayout{w, h, BPP, TILE, TILE, 16 * TILE_BYTES});
  EXPECT_EQ(decode_sequential(cut, g, ByteOrder::UYVY, BPP, collector, false).status,
            DecodeStatus::READ_FAILED);
  collector.finish();
  EXPECT_EQ(host.wrong_pixels, 0);
  EXPECT_EQ(host.rewritten(), 0);
  EXPECT_EQ(host.unwritten(), int64_t(12) * (20 - 7)) << "all that came, and no more";
}

}  // namespace
