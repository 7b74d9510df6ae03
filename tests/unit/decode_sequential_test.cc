// The sequential decoder: stored rows found by their offsets, converted
// into full-width bands and handed over band after band.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/load/decode_sequential.h"
#include "core/load/pixel_sink.h"
#include "support/band_picture.h"
#include "support/geometry.h"
#include "support/input_files.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using Band = rawyuv_test::BandPicture::Band;
using rawyuv_test::BandPicture;
using rawyuv_test::geometry;
using rawyuv_test::MemoryInput;
using rawyuv_test::TempFiles;

uint32_t grey(uint8_t v) { return uint32_t{v} << 16 | uint32_t{v} << 8 | v; }

// UYVY bytes of a row of grey pixels: chroma 0, Y the grey value.
Bytes uyvy_grey_row(const std::vector<uint8_t> &values) {
  Bytes row;
  for (size_t j = 0; j + 1 < values.size(); j += 2)
    row.insert(row.end(), {0x00, values[j], 0x00, values[j + 1]});
  return row;
}

// Width 4, height 2, a 2 × 2 matrix: an 8 × 4 picture of eight stored rows.
// Stored row k holds greys 10 (k + 1) + j for its pixels j = 0..3.
TEST(DecodeSequential, PlacesStoredRowsByTheMatrixOrder) {
  Bytes file;
  for (int k = 0; k < 8; ++k) {
    const uint8_t base = static_cast<uint8_t>(10 * (k + 1));
    const Bytes row = uyvy_grey_row({base, uint8_t(base + 1), uint8_t(base + 2), uint8_t(base + 3)});
    file.insert(file.end(), row.begin(), row.end());
  }
  // A real file, read through its descriptor.
  TempFiles tmp;
  const InputFile in = InputFile::open(tmp.write("matrix.422", file).c_str());
  ASSERT_TRUE(in.is_open());
  // Rows 0 and 1 at x 0, rows 0 and 1 at x 4, rows 2 and 3 at x 0, rows 2
  // and 3 at x 4.
  const struct {
    int32_t x, y;
  } placed[8] = {{0, 0}, {0, 1}, {4, 0}, {4, 1}, {0, 2}, {0, 3}, {4, 2}, {4, 3}};
  for (const int32_t band_rows : {1, 2, 3, 4}) {
    SCOPED_TRACE("bands of " + std::to_string(band_rows) + " rows");
    BandPicture sink(8, 4, 3, band_rows);
    EXPECT_EQ(decode_sequential(in, geometry(4, 2, 2, 2), ByteOrder::UYVY, 3, sink, false).status,
              DecodeStatus::DONE);
    EXPECT_TRUE(sink.complete());
    EXPECT_EQ(sink.bands.size(), size_t((4 + band_rows - 1) / band_rows));
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE("stored row " + std::to_string(k));
      for (int j = 0; j < 4; ++j)
        EXPECT_EQ(sink.at(placed[k].x + j, placed[k].y), grey(uint8_t(10 * (k + 1) + j)))
            << "pixel " << j;
    }
    EXPECT_TRUE(sink.fractions.empty()) << "progress in a non-interactive load";
  }
}

TEST(DecodeSequential, FollowsTheByteOrderItIsGiven) {
  const struct {
    ByteOrder order;
    Bytes bytes;
  } cases[] = {
      {ByteOrder::YUYV, {0x4C, 0xD5, 0x1D, 0x7F, 0x96, 0xAC, 0x80, 0x95}},
      {ByteOrder::UYVY, {0xD5, 0x4C, 0x7F, 0x1D, 0xAC, 0x96, 0x95, 0x80}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("raw_type " + std::to_string(raw_type_of(c.order)));
    const MemoryInput in(c.bytes);
    BandPicture sink(4, 1);
    EXPECT_EQ(decode_sequential(in, geometry(4, 1, 1, 1), c.order, 3, sink, false).status,
              DecodeStatus::DONE);
    EXPECT_EQ(sink.at(0, 0), 0xFE0000u);
    EXPECT_EQ(sink.at(1, 0), 0xCF0000u);
    EXPECT_EQ(sink.at(2, 0), 0x00FF01u);
    EXPECT_EQ(sink.at(3, 0), 0x00E900u);
  }
}

// Random file bytes through bands of many heights, against every stored
// row converted alone by the reference kernel: partial bands at the
// bottom, sub-image edges inside bands, odd widths, both byte orders, 3 and
// 4 bytes per pixel.
TEST(DecodeSequential, BandsHoldTheReferencePixels) {
  const struct {
    Geometry g;
    ByteOrder order;
    int32_t bpp;
    std::vector<int32_t> band_rows;
  } cases[] = {
      {geometry(37, 29, 1, 1), ByteOrder::UYVY, 3, {1, 8, 16, 29, 128}},
      {geometry(13, 11, 2, 2), ByteOrder::YUYV, 3, {4, 8, 22, 500}},
      {geometry(19, 70, 3, 2), ByteOrder::UYVY, 4, {8, 64, 128}},
      {geometry(11, 70, 5, 5), ByteOrder::YUYV, 3, {8, 128}},
      {geometry(16, 20, 2, 1), ByteOrder::UYVY, 3, {0, -3, 8}},
      {geometry(200, 3, 1, 1), ByteOrder::YUYV, 4, {2}},
  };
  std::mt19937 gen(3);
  for (const auto &c : cases) {
    Bytes file(size_t(picture_bytes(c.g)));
    for (uint8_t &b : file)
      b = uint8_t(gen());
    const MemoryInput in(file);
    const Bytes expected = rawyuv_test::reference_picture(file, c.g, c.order, c.bpp);
    for (const int32_t band_rows : c.band_rows) {
      SCOPED_TRACE(testing::Message() << c.g.width << "x" << c.g.height << " in " << c.g.across
                                      << "x" << c.g.down << ", bpp " << c.bpp << ", bands of "
                                      << band_rows);
      BandPicture sink(picture_width(c.g), picture_height(c.g), c.bpp, band_rows);
      ASSERT_EQ(decode_sequential(in, c.g, c.order, c.bpp, sink, false).status,
                DecodeStatus::DONE);
      EXPECT_TRUE(sink.complete());
      EXPECT_TRUE(sink.pixels() == expected) << "pixels differ from the reference";
    }
  }
}

// A file that ends early (it shrank after its size was checked) is not the
// picture: the decode stops at the first row it lacks and reports it; the
// sink holds the bands before that row's band. A read error gives its
// errno.
TEST(DecodeSequential, FirstRowThatCannotBeReadEndsTheDecodeAsAFailure) {
  const Bytes row0 = uyvy_grey_row({50, 60, 70, 80});
  Bytes partial = row0;
  partial.insert(partial.end(), {0x00, 0x10, 0x00});  // three bytes of row 1
  const struct {
    const char *what;
    Bytes file;
    int32_t band_rows;
    size_t bands_placed;
  } cases[] = {
      {"one row and a bit, bands of one row", partial, 1, 1},
      {"one row and a bit, bands of two rows", partial, 2, 0},
      {"empty file", {}, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const MemoryInput in(c.file);
    BandPicture sink(4, 3, 3, c.band_rows);
    testing::internal::CaptureStderr();
    const DecodeResult result =
        decode_sequential(in, geometry(4, 3, 1, 1), ByteOrder::UYVY, 3, sink, true);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
    EXPECT_EQ(result.error_number, 0) << "the file ended; no call failed";
    EXPECT_EQ(err, "") << "the shell prints the line of a row not read";
    ASSERT_EQ(sink.bands.size(), c.bands_placed) << "only bands that were read are placed";
    for (int x = 0; x < 4 && c.bands_placed == 1; ++x)
      EXPECT_EQ(sink.at(x, 0), grey(uint8_t(50 + 10 * x))) << "pixel " << x;
    EXPECT_EQ(sink.fractions.size(), c.bands_placed);
  }

  // An input with no descriptor: the read fails with EBADF.
  const InputFile none;
  BandPicture sink(4, 1);
  const DecodeResult result =
      decode_sequential(none, geometry(4, 1, 1, 1), ByteOrder::UYVY, 3, sink, false);
  EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
  EXPECT_EQ(result.error_number, EBADF);
  EXPECT_TRUE(sink.bands.empty());
}

// Each band reads the rows it holds, one read for the rows of one
// sub-image in one matrix column, and nothing after the picture.
TEST(DecodeSequential, ReadsEachBandsRowsByTheirOffsets) {
  Bytes file = uyvy_grey_row({1, 2});
  const Bytes row1 = uyvy_grey_row({3, 4});
  file.insert(file.end(), row1.begin(), row1.end());
  file.insert(file.end(), 5, 0x7F);
  const MemoryInput in(file);
  BandPicture sink(2, 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(decode_sequential(in, geometry(2, 2, 1, 1), ByteOrder::UYVY, 3, sink, false).status,
            DecodeStatus::DONE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Both rows in one read, nothing from byte 8 on.
  const std::vector<std::pair<int64_t, size_t>> rows_read = {{0, 8}};
  EXPECT_EQ(in.reads(), rows_read);
  EXPECT_EQ(sink.at(0, 0), grey(1));
  EXPECT_EQ(sink.at(1, 0), grey(2));
  EXPECT_EQ(sink.at(0, 1), grey(3));
  EXPECT_EQ(sink.at(1, 1), grey(4));

  // 2 x 2 of 2 x 3 (stored rows of 4 bytes), bands of 2 rows: band 0 is rows
  // 0 and 1 of the top sub-images; band 1 row 2 of the top ones and row 0
  // of the bottom ones; band 2 rows 1 and 2 of the bottom ones.
  const MemoryInput matrix(Bytes(48 + 3, 0x80));
  BandPicture bands(4, 6, 3, 2);
  ASSERT_EQ(decode_sequential(matrix, geometry(2, 3, 2, 2), ByteOrder::UYVY, 3, bands, false)
                .status,
            DecodeStatus::DONE);
  const std::vector<std::pair<int64_t, size_t>> by_band = {
      {0, 8}, {12, 8},                   // band 0: sub-images 0 and 1, rows 0 and 1
      {8, 4}, {24, 4}, {20, 4}, {36, 4},  // band 1: row 2 of 0, row 0 of 2; of 1, of 3
      {28, 8}, {40, 8},                  // band 2: sub-images 2 and 3, rows 1 and 2
  };
  EXPECT_EQ(matrix.reads(), by_band);
  EXPECT_EQ(bands.bands, (std::vector<Band>{{0, 2}, {2, 2}, {4, 2}}));
}

TEST(DecodeSequential, ProgressOnlyWhenInteractiveOncePerBandEndingAtOne) {
  const struct {
    int32_t w, h, sx, sy, band_rows;
    bool interactive;
  } cases[] = {
      {4, 2, 2, 2, 1, false}, {4, 2, 2, 2, 1, true}, {3, 7, 1, 1, 1, true},
      {5, 3, 3, 1, 1, true},  {4, 7, 1, 2, 4, true}, {4, 7, 1, 2, 128, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in " +
                 std::to_string(c.sx) + "x" + std::to_string(c.sy) + ", bands of " +
                 std::to_string(c.band_rows) +
                 (c.interactive ? ", interactive" : ", not interactive"));
    const int rows = c.h * c.sy;
    const int bands = (rows + c.band_rows - 1) / c.band_rows;
    const MemoryInput in(Bytes(size_t(2) * c.w * c.sx * rows, 0x00));
    BandPicture sink(c.w * c.sx, rows, 3, c.band_rows);
    EXPECT_EQ(decode_sequential(in, geometry(c.w, c.h, c.sx, c.sy), ByteOrder::UYVY, 3, sink,
                                c.interactive)
                  .status,
              DecodeStatus::DONE);

    if (!c.interactive) {
      EXPECT_TRUE(sink.fractions.empty());
      continue;
    }
    ASSERT_EQ(sink.fractions.size(), size_t(bands));
    for (int i = 0; i < bands; ++i)
      EXPECT_DOUBLE_EQ(sink.fractions[i], double(std::min((i + 1) * c.band_rows, rows)) / rows)
          << "after band " << i;
    EXPECT_EQ(sink.fractions.back(), 1.0);
  }
}

}  // namespace
