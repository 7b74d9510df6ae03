// The cut of a picture into the sink's bands and of each band into pieces:
// where every piece lies in the picture and in the file.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/load/decode_band.h"
#include "support/geometry.h"
#include "support/param_names.h"

using namespace rawyuv;

namespace {

using rawyuv_test::geometry;
using rawyuv_test::operator<<;

struct Piece {
  int32_t band, x, y, rows;
  int64_t file_offset;
  bool operator==(const Piece &o) const {
    return band == o.band && x == o.x && y == o.y && rows == o.rows &&
           file_offset == o.file_offset;
  }
};

std::ostream &operator<<(std::ostream &os, const Piece &j) {
  return os << "{band " << j.band << ", x " << j.x << ", y " << j.y << ", " << j.rows
            << " rows, offset " << j.file_offset << "}";
}

// Every piece of the walk; checks on the way that each has the sub-image
// width and that pieces_in_band counts the pieces of each band.
std::vector<Piece> walk(const Geometry &g, int32_t band_rows, int32_t piece_rows) {
  const BandCut cut = cut_into_bands(g, 3, band_rows);
  std::vector<Piece> pieces;
  std::vector<int32_t> per_band(size_t(cut.bands), 0);
  for (PieceWalk w(g, cut, piece_rows); !w.done();) {
    const int32_t band = w.band();
    const BandPiece j = w.next();
    EXPECT_EQ(j.band, band);
    EXPECT_EQ(j.width, g.width);
    ++per_band[size_t(j.band)];
    pieces.push_back(Piece{j.band, j.x, j.y, j.rows, j.file_offset});
  }
  for (int32_t b = 0; b < cut.bands; ++b)
    EXPECT_EQ(pieces_in_band(g, cut, piece_rows, b), per_band[size_t(b)]) << "band " << b;
  return pieces;
}

struct WalkCase {
  const char *name;
  Geometry g;
  int32_t band_rows;
  std::vector<Piece> pieces;  // in walk order
};

const WalkCase kWalks[] = {
    // Width 10: stored rows of 20 bytes. Pieces of 64 and 36 rows.
    {"height-100", geometry(10, 100, 1, 1), 128, {{0, 0, 0, 64, 0}, {0, 0, 64, 36, 64 * 20}}},
    // Within a band the columns left to right; the second sub-image's second
    // piece at (128 + 64) rows into the file and at x = width.
    {"two-subimages-128-high",
     geometry(10, 128, 2, 1),
     128,
     {{0, 0, 0, 64, 0},
      {0, 0, 64, 64, 64 * 20},
      {0, 10, 0, 64, 128 * 20},
      {0, 10, 64, 64, (128 + 64) * 20}}},
    // Band 1 (rows 64 to 127) crosses the edge of the matrix rows at 70:
    // sub-images 2 and 3 lie after the first matrix row's 140 stored rows.
    // In band 2 their pieces end at sub-image row 64, a multiple of 64.
    {"hires-2x2-bands-across-subimage-edges",
     geometry(6, 70, 2, 2),
     64,
     {{0, 0, 0, 64, 0},
      {0, 6, 0, 64, 70 * 12},
      {1, 0, 64, 6, 64 * 12},
      {1, 0, 70, 58, 140 * 12},
      {1, 6, 64, 6, (70 + 64) * 12},
      {1, 6, 70, 58, 210 * 12},
      {2, 0, 128, 6, (140 + 58) * 12},
      {2, 0, 134, 6, (140 + 64) * 12},
      {2, 6, 128, 6, (210 + 58) * 12},
      {2, 6, 134, 6, (210 + 64) * 12}}},
    // Bands lower than a piece: one piece per column and band.
    {"bands-of-three-rows",
     geometry(2, 5, 1, 1),
     3,
     {{0, 0, 0, 3, 0}, {1, 0, 3, 2, 3 * 4}}},
    // The band height asked for is brought into 1 .. the picture's height.
    {"one-band-for-any-larger-height", geometry(2, 3, 1, 1), 1000, {{0, 0, 0, 3, 0}}},
    {"bands-of-at-least-one-row", geometry(2, 2, 1, 1), 0, {{0, 0, 0, 1, 0}, {1, 0, 1, 1, 4}}},
};

class PieceWalkCase : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PieceWalkCase, CutsBandsIntoPiecesOfOneSubImageEach) {
  const WalkCase &c = GetParam();
  EXPECT_EQ(walk(c.g, c.band_rows, PIECE_HEIGHT), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(Walk, PieceWalkCase, ::testing::ValuesIn(kWalks),
                         rawyuv_test::param_name<PieceWalkCase::ParamType>);

TEST(PieceWalk, CoversEveryStoredRowOnceWithinOneSubImageAndOneBand) {
  const struct {
    Geometry g;
    int32_t band_rows, piece_rows;
  } cases[] = {
      {geometry(1920, 1080, 2, 2), 128, 64},
      {geometry(1904, 1270, 5, 5), 128, 64},
      {geometry(3, 65, 5, 5), 8, 64},
      {geometry(7, 131, 3, 2), 100, 17},
      {geometry(5, 9, 2, 3), 1, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.g.width << "x" << c.g.height << " in " << c.g.across
                                    << "x" << c.g.down << ", bands of " << c.band_rows
                                    << ", pieces of " << c.piece_rows);
    const BandCut cut = cut_into_bands(c.g, 3, c.band_rows);
    std::vector<int> covered(size_t(c.g.across) * c.g.down * c.g.height, 0);
    for (const Piece &j : walk(c.g, c.band_rows, c.piece_rows)) {
      EXPECT_LE(j.rows, c.piece_rows);
      EXPECT_EQ(j.y / c.g.height, (j.y + j.rows - 1) / c.g.height) << "piece at y " << j.y;
      EXPECT_EQ(j.y / cut.band_rows, (j.y + j.rows - 1) / cut.band_rows) << "piece at y " << j.y;
      EXPECT_EQ(j.band, j.y / cut.band_rows);
      const int64_t first = j.file_offset / (2 * c.g.width);  // stored row index
      for (int32_t r = 0; r < j.rows; ++r)
        ++covered[size_t(first + r)];
    }
    for (size_t k = 0; k < covered.size(); ++k)
      ASSERT_EQ(covered[k], 1) << "stored row " << k;
  }
}

TEST(PieceWalk, OffsetsBeyondTwoGibibytes) {
  // The last piece of a 5 x 5 matrix of 8192 x 6144 starts at byte
  // (24 x 6144 + 6080) x 8192 x 2, past 2^31.
  const Geometry g = geometry(8192, 6144, 5, 5);
  const BandCut cut = cut_into_bands(g, 3, 64);
  BandPiece last{};
  for (PieceWalk w(g, cut, 64); !w.done();)
    last = w.next();
  EXPECT_EQ(last.file_offset, 2515533824LL);
  EXPECT_EQ(last.x, 4 * 8192);
  EXPECT_EQ(last.y, 4 * 6144 + 6080);
  EXPECT_EQ(last.rows, 64);
}

// A piece's rows fit a read buffer of 64 KiB, 64 rows at most, 1 at least:
// 512 pixels (1024 bytes a row) is the widest that takes 64 rows.
TEST(PieceRows, WideRowsMakeShorterPiecesWithinTheReadBuffer) {
  const struct {
    int32_t width, rows;
  } cases[] = {{1, 64}, {512, 64}, {513, 63}, {1920, 17}, {32768, 1}, {32769, 1}, {524288, 1}};
  for (const auto &c : cases)
    EXPECT_EQ(piece_rows_for(c.width), c.rows) << "width " << c.width;
}

}  // namespace
