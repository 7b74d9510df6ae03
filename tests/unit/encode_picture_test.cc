// The writer's GIMP-free half: matrix, file order, byte order, failures.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/load/decode_sequential.h"
#include "core/load/pixel_sink.h"
#include "core/pixels/row_codec.h"
#include "core/save/encode_picture.h"
#include "support/input_files.h"
#include "support/memory_sink.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

// One get_row request as the encoder made it. Equality takes in all three fields, so comparing two
// vectors of these checks the order of the rows and their number as well as their positions.
struct RowRead {
  int32_t x, y, width;
  bool operator==(const RowRead &o) const { return x == o.x && y == o.y && width == o.width; }
};

// Lets gtest print a failed comparison of row lists as coordinates instead of raw bytes; get_row
// uses it for its own failure message too.
std::ostream &operator<<(std::ostream &os, const RowRead &r) {
  return os << "(" << r.x << ", " << r.y << ", " << r.width << ")";
}

// A picture of `bpp` bytes per pixel held in memory.
class PictureSource : public PixelSource {
 public:
  // Pixels start as zeros, so one that a test does not set is black, with alpha 0 where bpp is 4.
  // The size_t cast comes first so that the whole product is computed in size_t and not in
  // int32_t.
  PictureSource(int32_t width, int32_t height, int32_t bpp)
      : width_(width), height_(height), bpp_(bpp), pixels_(size_t(width) * height * bpp, 0) {}

  // Does no range check: x and y must lie inside the picture. The alpha argument has no effect on
  // a picture of 3 bytes per pixel, so a test can pass the same one for both sizes.
  void set(int32_t x, int32_t y, Rgb rgb, uint8_t alpha = 0xFF) {
    uint8_t *p = &pixels_[(size_t(y) * width_ + x) * bpp_];
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
    if (bpp_ == 4)
      p[3] = alpha;
  }

  // Stands in for the picture the encoder reads from. The request is recorded before it is
  // checked, so a row outside the picture still counts in `reads` and the failure message can
  // print it.
  void get_row(uint8_t *pixels, int32_t x, int32_t y, int32_t width) override {
    reads.push_back(RowRead{x, y, width});
    // A bad request fails the test but does not abort it, and `pixels` is left unwritten. In a
    // picture 8 wide, x 4 with width 4 just fits (4 + 4 = 8), while x 5 with width 4 is refused.
    if (x < 0 || y < 0 || width < 0 || x + width > width_ || y >= height_) {
      ADD_FAILURE() << "row outside the picture: " << reads.back();
      return;
    }
    const uint8_t *from = &pixels_[(size_t(y) * width_ + x) * bpp_];
    std::copy(from, from + size_t(width) * bpp_, pixels);
  }
  // Keeps every value in call order, so a test can check both how often progress is reported and
  // what each report says.
  void progress(double fraction) override { fractions.push_back(fraction); }

  std::vector<RowRead> reads;
  std::vector<double> fractions;

 private:
  int32_t width_, height_, bpp_;
  Bytes pixels_;
};

// Decoded pixels into a plain RGB picture.
class PictureSink : public PixelSink {
 public:
  // Filled with 0x11, a grey that no expected pixel has, so a pixel the decoder never delivers
  // shows up as a mismatch and does not pass for black.
  PictureSink(int32_t width, int32_t height)
      : width_(width), pixels_(size_t(width) * height * 3, 0x11) {}
  // Asks the decoder for bands of a single row. put_band does not rely on this: it copies as many
  // full-width rows as it is told to, starting at row `top`.
  int32_t band_rows() const override { return 1; }
  void put_band(const uint8_t *pixels, int32_t top, int32_t rows) override {
    std::copy(pixels, pixels + size_t(rows) * width_ * 3, &pixels_[size_t(top) * width_ * 3]);
  }
  void progress(double) override {}
  // Returns the pixel by value as an Rgb, so it compares directly with the colour constants. x and
  // y must be inside the picture.
  Rgb at(int32_t x, int32_t y) const {
    const uint8_t *p = &pixels_[(size_t(y) * width_ + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  }

 private:
  int32_t width_;
  Bytes pixels_;
};

using rawyuv_test::MemorySink;

// The tests store these four as a row in the order red, blue, green, grey. Red and green are then
// the left pixels that give each pair its chroma, 0xD5 0x7F and 0xAC 0x95, while blue and grey add
// just their Y, 0x1D and 0x80.
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kGrey{128, 128, 128};
const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Both counts are kept or both fall back to 1. With 3 × 2 the 2 would divide 500, but 1000 is no
// multiple of 3, so the whole picture is one sub-image. With 5 × 4 the sides become 1000 / 5 = 200
// and 500 / 4 = 125. An odd width such as 7 is no obstacle.
TEST(SaveGeometry, MatrixOnlyWhenItDividesBothSides) {
  const struct {
    uint32_t w, h;
    int32_t sx, sy;
    Geometry want;
  } cases[] = {
      {1000, 500, 2, 2, {500, 250, 2, 2}},
      {1000, 500, 3, 2, {1000, 500, 1, 1}},
      {1000, 500, 3, 5, {1000, 500, 1, 1}},
      {1000, 500, 2, 3, {1000, 500, 1, 1}},
      {1000, 500, 5, 4, {200, 125, 5, 4}},
      {1000, 500, 1, 1, {1000, 500, 1, 1}},
      {7, 3, 1, 3, {7, 1, 1, 3}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " as " +
                 std::to_string(c.sx) + "x" + std::to_string(c.sy));
    const Geometry g = save_geometry(c.w, c.h, c.sx, c.sy);
    EXPECT_EQ(g.width, c.want.width);
    EXPECT_EQ(g.height, c.want.height);
    EXPECT_EQ(g.across, c.want.across);
    EXPECT_EQ(g.down, c.want.down);
  }
}

// 1000 × 500 in 2 × 2 is four sub-images of 500 × 250 written (0, 0),
// (1, 0), (0, 1), (1, 1); with 3 across the whole picture goes as one.
TEST(EncodePicture, ReadsRowsInFileOrderAndWritesTwoBytesPerPixel) {
  // `order` is a plain function pointer, which a lambda without captures converts to; each case
  // builds its expected list of reads only when it is compared.
  const struct {
    int32_t sx, sy;
    std::vector<RowRead> (*order)();
  } cases[] = {
      {2, 2,
       [] {
         // The row loop is innermost: a sub-image is read to its last row before the next begins,
         // and the sub-images go left to right, then down. That makes 4 × 250 = 1000 reads of 500
         // pixels.
         std::vector<RowRead> v;
         for (int ty = 0; ty < 2; ++ty)
           for (int tx = 0; tx < 2; ++tx)
             for (int r = 0; r < 250; ++r)
               v.push_back(RowRead{500 * tx, 250 * ty + r, 500});
         return v;
       }},
      {3, 2,
       [] {
         std::vector<RowRead> v;
         for (int y = 0; y < 500; ++y)
           v.push_back(RowRead{0, y, 1000});
         return v;
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.sx) + " across, " + std::to_string(c.sy) + " down");
    // A new source for each case, since `reads` grows with every call and must hold the rows of
    // this encode alone.
    PictureSource source(1000, 500, 3);
    const Geometry g = save_geometry(1000, 500, c.sx, c.sy);
    MemorySink out;
    int err = 0;
    EXPECT_EQ(encode_picture(source, g, ByteOrder::UYVY, 3, out, false, &err), EncodeResult::OK);
    // The size does not depend on the matrix: 4 × 500 × 250 × 2 and 1000 × 500 × 2 are both
    // 1,000,000.
    EXPECT_EQ(out.bytes.size(), 1000000u);
    EXPECT_EQ(source.reads, c.order());
  }
}

// A 4 × 4 picture of greys v = 10 y + x + 1 (Y v, no chroma) in 2 × 2
// sub-images of 2 × 2: the stored rows come in the order of the 32-byte
// layout, each holding picture row y from column c.
TEST(EncodePicture, SmallMatrixBytesInFileOrder) {
  // Entry 3, {1, 2}, is the second row of the top right sub-image. Its first pixel is 10 × 1 + 2 +
  // 1 = 13, so the stored bytes are 00 0D 00 0E in UYVY and 0D 00 0E 00 in YUYV.
  const struct {
    int32_t picture_row, first_column;
  } file_order[8] = {{0, 0}, {1, 0}, {0, 2}, {1, 2}, {2, 0}, {3, 0}, {2, 2}, {3, 2}};
  const struct {
    int32_t raw_type;
    bool yuyv;
  } orders[] = {{0, false}, {1, true}, {2, false}};

  for (const auto &order : orders) {
    SCOPED_TRACE("raw_type " + std::to_string(order.raw_type));
    PictureSource source(4, 4, 3);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // The values run from 1 to 34 with no repeats, so a swapped row or column changes the
        // bytes, and no Y can be mistaken for a chroma byte of 0.
        const uint8_t v = uint8_t(10 * y + x + 1);
        source.set(x, y, Rgb{v, v, v});
      }
    Bytes want;
    for (const auto &row : file_order) {
      const uint8_t a = uint8_t(10 * row.picture_row + row.first_column + 1);
      const uint8_t b = uint8_t(a + 1);
      if (order.yuyv)
        want.insert(want.end(), {a, 0x00, b, 0x00});
      else
        want.insert(want.end(), {0x00, a, 0x00, b});
    }

    MemorySink out;
    int err = 0;
    EXPECT_EQ(encode_picture(source, save_geometry(4, 4, 2, 2), byte_order_from(order.raw_type), 3,
                             out, false, &err),
              EncodeResult::OK);
    EXPECT_EQ(out.bytes, want);
  }
}

// The packing example as a 4 × 1 picture, RGB and RGBA with alpha 0: the
// alpha byte is dropped and a transparent pixel keeps its colour. A stored
// raw_type other than 1 is UYVY.
TEST(EncodePicture, ByteOrderFromTheRecordAndAlphaDropped) {
  const Bytes uyvy{0xD5, 0x4C, 0x7F, 0x1D, 0xAC, 0x96, 0x95, 0x80};
  const Bytes yuyv{0x4C, 0xD5, 0x1D, 0x7F, 0x96, 0xAC, 0x80, 0x95};
  const struct {
    int32_t raw_type;
    // A reference to one of the two byte rows above, which must therefore outlive the table.
    const Bytes &want;
  } cases[] = {{0, uyvy}, {1, yuyv}, {2, uyvy}, {-1, uyvy}};
  for (const auto &c : cases) {
    // The same bytes are expected for both pixel sizes; an encoder that stepped by the wrong pixel
    // size would go astray from the second pixel on.
    for (const int32_t bpp : {3, 4}) {
      SCOPED_TRACE("raw_type " + std::to_string(c.raw_type) + ", bpp " + std::to_string(bpp));
      PictureSource source(4, 1, bpp);
      const Rgb row[4] = {kRed, kBlue, kGreen, kGrey};
      for (int x = 0; x < 4; ++x)
        source.set(x, 0, row[x], 0x00);
      MemorySink out;
      int err = 0;
      EXPECT_EQ(encode_picture(source, save_geometry(4, 1, 1, 1), byte_order_from(c.raw_type),
                               bpp, out, false, &err),
                EncodeResult::OK);
      EXPECT_EQ(out.bytes, c.want);
    }
  }
}

TEST(EncodePicture, FullDeviceFailsAtTheFirstRowWithEnospc) {
  // With a limit of 0 the sink has no room for even the first row.
  MemorySink out(0);
  PictureSource source(8, 4, 3);
  int err = 0;
  // Interactive is on here, so that the empty progress list checked below is due to the failed
  // write and not to progress being switched off.
  EXPECT_EQ(encode_picture(source, save_geometry(8, 4, 2, 2), ByteOrder::UYVY, 3, out, true,
                           &err),
            EncodeResult::WRITE_FAILED);
  EXPECT_EQ(err, ENOSPC);
  // The picture has 8 stored rows (2 × 2 sub-images of 2 rows). A row is read before it is
  // written, so one read is expected and the other seven rows are never asked for.
  EXPECT_EQ(source.reads.size(), 1u) << "writing stops at the first failed row";
  EXPECT_TRUE(source.fractions.empty()) << "no progress for a row that was not written";
}

// In the last case 15 × 2 becomes 5 sub-images of 3 × 2, which gives 10 stored rows, each adding 3
// / 30 of the picture.
TEST(EncodePicture, ProgressOnlyWhenInteractiveOncePerRowEndingAtOne) {
  const struct {
    uint32_t w, h;
    int32_t sx, sy;
    bool interactive;
  } cases[] = {
      {8, 4, 2, 2, false}, {8, 4, 2, 2, true}, {7, 3, 1, 3, true}, {15, 2, 5, 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " as " +
                 std::to_string(c.sx) + "x" + std::to_string(c.sy) +
                 (c.interactive ? ", interactive" : ", not interactive"));
    PictureSource source(int32_t(c.w), int32_t(c.h), 3);
    const Geometry g = save_geometry(c.w, c.h, c.sx, c.sy);
    MemorySink out;
    int err = 0;
    EXPECT_EQ(encode_picture(source, g, ByteOrder::UYVY, 3, out, c.interactive, &err),
              EncodeResult::OK);

    if (!c.interactive) {
      EXPECT_TRUE(source.fractions.empty());
      continue;
    }
    // Each row adds w ÷ (W × H).
    const int rows = g.height * g.across * g.down;
    // Must stop the test on a mismatch: the loop indexes up to `rows`, and back() needs a list
    // that is not empty.
    ASSERT_EQ(source.fractions.size(), size_t(rows));
    for (int i = 0; i < rows; ++i)
      EXPECT_DOUBLE_EQ(source.fractions[i], double(i + 1) * g.width / (c.w * c.h))
          << "after row " << i;
    // Exact on purpose, unlike the comparison in the loop, which allows a few units of rounding.
    // Adding 0.1 ten times in doubles ends just below 1.0 and would fail here.
    EXPECT_EQ(source.fractions.back(), 1.0);
  }
}

// Width 3 in two sub-images side by side, so each stored row ends with a
// half pair. Picture (6 × 2):
//   red  blue  green  red  blue  green
//   grey white black  grey white black
// The left pixel of a pair keeps its colour up to rounding, the right one
// takes its neighbour's chroma, the last one takes Cr 0.
TEST(EncodePicture, OddWidthRoundTripThroughTheSequentialDecoder) {
  // Three pixels make one full pair and a half pair, so a stored row is 6 bytes. The last pixel
  // has its Y and the first chroma byte only: green is stored as AC 96 in UYVY and 96 AC in YUYV.
  const Rgb picture[2][3] = {{kRed, kBlue, kGreen}, {kGrey, kWhite, kBlack}};
  // Blue comes back as (207, 0, 0) because its own Y is combined with red's chroma. The second row
  // has no chroma at all, so it survives unchanged.
  const Rgb decoded[2][3] = {{{254, 0, 0}, {207, 0, 0}, {150, 179, 1}},
                             {kGrey, kWhite, kBlack}};
  const struct {
    ByteOrder order;
    Bytes rows;  // stored rows 0 and 1 of the first sub-image
  } cases[] = {
      {ByteOrder::UYVY, {0xD5, 0x4C, 0x7F, 0x1D, 0xAC, 0x96, 0x00, 0x80, 0x00, 0xFF, 0x00, 0x00}},
      {ByteOrder::YUYV, {0x4C, 0xD5, 0x1D, 0x7F, 0x96, 0xAC, 0x80, 0x00, 0xFF, 0x00, 0x00, 0x00}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("raw_type " + std::to_string(raw_type_of(c.order)));
    PictureSource source(6, 2, 3);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 6; ++x)
        source.set(x, y, picture[y][x % 3]);

    const Geometry g = save_geometry(6, 2, 2, 1);
    // If the matrix had been dropped, the width would be 6 and the expected bytes below would
    // describe another file.
    ASSERT_EQ(g.width, 3);
    MemorySink file;
    int err = 0;
    ASSERT_EQ(encode_picture(source, g, c.order, 3, file, false, &err), EncodeResult::OK);
    const Bytes bytes = file.bytes;
    Bytes want = c.rows;
    want.insert(want.end(), c.rows.begin(), c.rows.end());  // the right sub-image
    EXPECT_EQ(bytes, want);

    // Decode the file as written.
    const rawyuv_test::MemoryInput written(bytes);
    PictureSink sink(6, 2);
    testing::internal::CaptureStderr();
    // The geometry is spelled out instead of reusing `g`, so the decoder is checked against a
    // known layout. A non-fatal EXPECT matters while stderr is captured: leaving the test here
    // would keep the capture open.
    EXPECT_EQ(decode_sequential(written, Geometry{3, 2, 2, 1}, c.order, 3, sink, false).status,
              DecodeStatus::DONE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    for (int y = 0; y < 2; ++y) {
      // The row codec alone gives the same pixels as the decoder.
      Bytes rgb(9), row_pixels(9);
      for (int x = 0; x < 3; ++x)
        std::copy(picture[y][x].begin(), picture[y][x].end(), &rgb[3 * x]);
      Bytes stored(6);
      pack_row(stored.data(), rgb.data(), 3, 3, c.order);
      unpack_row(row_pixels.data(), stored.data(), 3, 3, c.order);
      // The right sub-image begins at picture column 3, an odd one. Pairing starts afresh there,
      // so pixel 3 is the left half of a pair and must equal pixel 0; pixels 2 and 3 never share
      // chroma.
      for (int x = 0; x < 6; ++x) {
        SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        EXPECT_EQ(sink.at(x, y), decoded[y][x % 3]);
        const Rgb codec{row_pixels[3 * (x % 3)], row_pixels[3 * (x % 3) + 1],
                        row_pixels[3 * (x % 3) + 2]};
        EXPECT_EQ(sink.at(x, y), codec);
      }
    }
  }
}

}  // namespace
