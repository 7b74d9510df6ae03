// The sequential decoder: stored rows in file order into a picture buffer.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/load/decode_sequential.h"
#include "core/load/pixel_sink.h"
#include "support/geometry.h"
#include "support/input_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Rect {
  int32_t x, y, width, rows;
  bool operator==(const Rect &o) const {
    return x == o.x && y == o.y && width == o.width && rows == o.rows;
  }
};

std::ostream &operator<<(std::ostream &os, const Rect &r) {
  return os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.rows << ")";
}

// A picture of RGB pixels, filled with 0x11 so that untouched pixels show.
class PictureSink : public PixelSink {
 public:
  PictureSink(int32_t width, int32_t height)
      : width_(width), height_(height), pixels_(size_t(width) * height * 3, 0x11) {}

  void put_rect(const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                int32_t rows) override {
    rects.push_back(Rect{x, y, width, rows});
    if (x < 0 || y < 0 || width < 0 || rows < 0 || x + width > width_ || y + rows > height_) {
      ADD_FAILURE() << "rectangle outside the picture: " << rects.back();
      return;
    }
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t i = 0; i < width * 3; ++i)
        pixels_[(size_t(y + r) * width_ + x) * 3 + i] = pixels[size_t(r) * width * 3 + i];
  }
  void progress(double fraction) override { fractions.push_back(fraction); }

  // R, G, B of pixel (x, y) packed as 0xRRGGBB.
  uint32_t at(int32_t x, int32_t y) const {
    const uint8_t *p = &pixels_[(size_t(y) * width_ + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }

  std::vector<Rect> rects;
  std::vector<double> fractions;

 private:
  int32_t width_, height_;
  Bytes pixels_;
};

uint32_t grey(uint8_t v) { return uint32_t{v} << 16 | uint32_t{v} << 8 | v; }

using rawyuv_test::geometry;
using rawyuv_test::MemoryInput;
using rawyuv_test::TempFiles;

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
  PictureSink sink(8, 4);
  EXPECT_EQ(decode_sequential(in, geometry(4, 2, 2, 2), ByteOrder::UYVY, 3, sink, false).status,
            DecodeStatus::DONE);

  // Rows 0 and 1 at x 0, rows 0 and 1 at x 4, rows 2 and 3 at x 0, rows 2
  // and 3 at x 4.
  const Rect placed[8] = {{0, 0, 4, 1}, {0, 1, 4, 1}, {4, 0, 4, 1}, {4, 1, 4, 1},
                          {0, 2, 4, 1}, {0, 3, 4, 1}, {4, 2, 4, 1}, {4, 3, 4, 1}};
  ASSERT_EQ(sink.rects.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE("stored row " + std::to_string(k));
    EXPECT_EQ(sink.rects[k], placed[k]);
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(sink.at(placed[k].x + j, placed[k].y), grey(uint8_t(10 * (k + 1) + j)))
          << "pixel " << j;
  }
  EXPECT_TRUE(sink.fractions.empty()) << "progress in a non-interactive load";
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
    PictureSink sink(4, 1);
    EXPECT_EQ(decode_sequential(in, geometry(4, 1, 1, 1), c.order, 3, sink, false).status,
              DecodeStatus::DONE);
    EXPECT_EQ(sink.at(0, 0), 0xFE0000u);
    EXPECT_EQ(sink.at(1, 0), 0xCF0000u);
    EXPECT_EQ(sink.at(2, 0), 0x00FF01u);
    EXPECT_EQ(sink.at(3, 0), 0x00E900u);
  }
}

// A file that ends early (it shrank after its size was checked) is not the
// picture: the decode stops at the first row it lacks, says so once, and
// reports it. A read error gives its errno.
TEST(DecodeSequential, FirstRowThatCannotBeReadEndsTheDecodeAsAFailure) {
  const Bytes row0 = uyvy_grey_row({50, 60, 70, 80});
  Bytes partial = row0;
  partial.insert(partial.end(), {0x00, 0x10, 0x00});  // three bytes of row 1
  const struct {
    const char *what;
    Bytes file;
    size_t rows_read;
  } cases[] = {
      {"one row and a bit", partial, 1},
      {"empty file", {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const MemoryInput in(c.file);
    PictureSink sink(4, 3);
    testing::internal::CaptureStderr();
    const DecodeResult result =
        decode_sequential(in, geometry(4, 3, 1, 1), ByteOrder::UYVY, 3, sink, true);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
    EXPECT_EQ(result.error_number, 0) << "the file ended; no call failed";
    EXPECT_EQ(err, "") << "the shell prints the \"fread failed\" line";
    ASSERT_EQ(sink.rects.size(), c.rows_read) << "only the rows that were read are placed";
    for (int x = 0; x < 4 && c.rows_read == 1; ++x)
      EXPECT_EQ(sink.at(x, 0), grey(uint8_t(50 + 10 * x))) << "pixel " << x;
    EXPECT_EQ(sink.fractions.size(), c.rows_read);
  }

  // An input with no descriptor: the read fails with EBADF.
  const InputFile none;
  PictureSink sink(4, 1);
  const DecodeResult result =
      decode_sequential(none, geometry(4, 1, 1, 1), ByteOrder::UYVY, 3, sink, false);
  EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
  EXPECT_EQ(result.error_number, EBADF);
  EXPECT_TRUE(sink.rects.empty());
}

TEST(DecodeSequential, BytesAfterThePictureAreNotRead) {
  Bytes file = uyvy_grey_row({1, 2});
  const Bytes row1 = uyvy_grey_row({3, 4});
  file.insert(file.end(), row1.begin(), row1.end());
  file.insert(file.end(), 5, 0x7F);
  const MemoryInput in(file);
  PictureSink sink(2, 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(decode_sequential(in, geometry(2, 2, 1, 1), ByteOrder::UYVY, 3, sink, false).status,
            DecodeStatus::DONE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Front to back, one stored row per read, nothing from byte 8 on.
  const std::vector<std::pair<int64_t, size_t>> rows_read = {{0, 4}, {4, 4}};
  EXPECT_EQ(in.reads(), rows_read);
  EXPECT_EQ(sink.at(0, 0), grey(1));
  EXPECT_EQ(sink.at(1, 0), grey(2));
  EXPECT_EQ(sink.at(0, 1), grey(3));
  EXPECT_EQ(sink.at(1, 1), grey(4));
}

TEST(DecodeSequential, ProgressOnlyWhenInteractiveOncePerRowEndingAtOne) {
  const struct {
    int32_t w, h, sx, sy;
    bool interactive;
  } cases[] = {
      {4, 2, 2, 2, false}, {4, 2, 2, 2, true}, {3, 7, 1, 1, true}, {5, 3, 3, 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in " +
                 std::to_string(c.sx) + "x" + std::to_string(c.sy) +
                 (c.interactive ? ", interactive" : ", not interactive"));
    const int rows = c.h * c.sx * c.sy;
    const MemoryInput in(Bytes(size_t(2) * c.w * rows, 0x00));
    PictureSink sink(c.w * c.sx, c.h * c.sy);
    EXPECT_EQ(decode_sequential(in, geometry(c.w, c.h, c.sx, c.sy), ByteOrder::UYVY, 3, sink,
                                c.interactive)
                  .status,
              DecodeStatus::DONE);

    if (!c.interactive) {
      EXPECT_TRUE(sink.fractions.empty());
      continue;
    }
    ASSERT_EQ(sink.fractions.size(), size_t(rows));
    for (int i = 0; i < rows; ++i)
      EXPECT_DOUBLE_EQ(sink.fractions[i], double(i + 1) / rows) << "after row " << i;
    EXPECT_EQ(sink.fractions.back(), 1.0);
  }
}

}  // namespace
