// The sequential decoder: stored rows in file order into a picture buffer.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "load/decode_sequential.h"
#include "load/pixel_sink.h"
#include "plugin/settings.h"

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

// A temporary file holding `bytes`, positioned at its start.
FILE *file_with(const Bytes &bytes) {
  FILE *f = tmpfile();
  if (f == nullptr) {
    ADD_FAILURE() << "tmpfile failed";
    return nullptr;
  }
  if (!bytes.empty() && fwrite(bytes.data(), bytes.size(), 1, f) != 1)
    ADD_FAILURE() << "could not fill the temporary file";
  rewind(f);
  return f;
}

struct CallState {
  RawYuvVals vals;
  RawYuvContext ctx;
};

CallState make_call(int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t raw_type, bool interactive) {
  CallState s{fresh_vals(1), RawYuvContext{}};
  s.vals.width = w;
  s.vals.height = h;
  s.vals.subimages_x = sx;
  s.vals.subimages_y = sy;
  s.vals.raw_type = raw_type;
  s.ctx.interactive = interactive ? 1 : 0;
  s.ctx.preview_timer = -1;
  return s;
}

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
  CallState s = make_call(4, 2, 2, 2, RAW_TYPE_UYVY, false);
  s.ctx.vals = &s.vals;
  Bytes file;
  for (int k = 0; k < 8; ++k) {
    const uint8_t base = static_cast<uint8_t>(10 * (k + 1));
    const Bytes row = uyvy_grey_row({base, uint8_t(base + 1), uint8_t(base + 2), uint8_t(base + 3)});
    file.insert(file.end(), row.begin(), row.end());
  }
  FILE *in = file_with(file);
  ASSERT_NE(in, nullptr);
  PictureSink sink(8, 4);
  EXPECT_EQ(decode_sequential(&s.ctx, in, 3, sink).status, DecodeStatus::DONE);
  fclose(in);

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

// The context may still carry the offsets of a fresh record; the decoder
// follows the record it decodes with.
TEST(DecodeSequential, FollowsTheByteOrderOfItsRecord) {
  const struct {
    int32_t raw_type;
    Bytes bytes;
  } cases[] = {
      {RAW_TYPE_YUYV, {0x4C, 0xD5, 0x1D, 0x7F, 0x96, 0xAC, 0x80, 0x95}},
      {RAW_TYPE_UYVY, {0xD5, 0x4C, 0x7F, 0x1D, 0xAC, 0x96, 0x95, 0x80}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("raw_type " + std::to_string(c.raw_type));
    CallState s = make_call(4, 1, 1, 1, c.raw_type, false);
    s.ctx.vals = &s.vals;
    RawYuvVals other = s.vals;
    other.raw_type = c.raw_type == RAW_TYPE_YUYV ? RAW_TYPE_UYVY : RAW_TYPE_YUYV;
    select_byte_order(&s.ctx, &other);

    FILE *in = file_with(c.bytes);
    ASSERT_NE(in, nullptr);
    PictureSink sink(4, 1);
    EXPECT_EQ(decode_sequential(&s.ctx, in, 3, sink).status, DecodeStatus::DONE);
    fclose(in);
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
    CallState s = make_call(4, 3, 1, 1, RAW_TYPE_UYVY, true);
    s.ctx.vals = &s.vals;
    FILE *in = file_with(c.file);
    ASSERT_NE(in, nullptr);
    PictureSink sink(4, 3);
    testing::internal::CaptureStderr();
    const DecodeResult result = decode_sequential(&s.ctx, in, 3, sink);
    const std::string err = testing::internal::GetCapturedStderr();
    fclose(in);

    EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
    EXPECT_EQ(result.error_number, 0) << "the file ended; no call failed";
    EXPECT_EQ(err, "fread failed\n");
    ASSERT_EQ(sink.rects.size(), c.rows_read) << "only the rows that were read are placed";
    for (int x = 0; x < 4 && c.rows_read == 1; ++x)
      EXPECT_EQ(sink.at(x, 0), grey(uint8_t(50 + 10 * x))) << "pixel " << x;
    EXPECT_EQ(sink.fractions.size(), c.rows_read);
  }

  // A stream opened for writing only: fread fails with EBADF.
  CallState s = make_call(4, 1, 1, 1, RAW_TYPE_UYVY, false);
  s.ctx.vals = &s.vals;
  FILE *out = fopen("/dev/null", "wb");
  ASSERT_NE(out, nullptr);
  PictureSink sink(4, 1);
  testing::internal::CaptureStderr();
  const DecodeResult result = decode_sequential(&s.ctx, out, 3, sink);
  testing::internal::GetCapturedStderr();
  fclose(out);
  EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
  EXPECT_EQ(result.error_number, EBADF);
  EXPECT_TRUE(sink.rects.empty());
}

TEST(DecodeSequential, BytesAfterThePictureAreNotRead) {
  CallState s = make_call(2, 2, 1, 1, RAW_TYPE_UYVY, false);
  s.ctx.vals = &s.vals;
  Bytes file = uyvy_grey_row({1, 2});
  const Bytes row1 = uyvy_grey_row({3, 4});
  file.insert(file.end(), row1.begin(), row1.end());
  file.insert(file.end(), 5, 0x7F);
  FILE *in = file_with(file);
  ASSERT_NE(in, nullptr);
  PictureSink sink(2, 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(decode_sequential(&s.ctx, in, 3, sink).status, DecodeStatus::DONE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ftell(in), 8);
  fclose(in);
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
    CallState s = make_call(c.w, c.h, c.sx, c.sy, RAW_TYPE_UYVY, c.interactive);
    s.ctx.vals = &s.vals;
    const int rows = c.h * c.sx * c.sy;
    FILE *in = file_with(Bytes(size_t(2) * c.w * rows, 0x00));
    ASSERT_NE(in, nullptr);
    PictureSink sink(c.w * c.sx, c.h * c.sy);
    EXPECT_EQ(decode_sequential(&s.ctx, in, 3, sink).status, DecodeStatus::DONE);
    fclose(in);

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
