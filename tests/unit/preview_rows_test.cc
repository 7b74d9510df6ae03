// The GIMP-free half of the load dialog: its preview (preview-to-picture
// mapping, the rows one redraw reads and hands over) and its scale bounds.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/dialogs/dialog_bounds.h"
#include "core/dialogs/preview_rows.h"
#include "core/format/geometry.h"
#include "support/geometry.h"
#include "support/input_files.h"

using namespace rawyuv;

namespace {

using rawyuv_test::FunctionInput;
using rawyuv_test::geometry;
using rawyuv_test::MemoryInput;
using Bytes = std::vector<uint8_t>;

// A UYVY file of the picture `g` describes in which every pixel is gray
// (chroma 0), its luma given by gray(x, y) of its picture coordinates, so
// that a preview pixel tells which picture pixel it shows.
Bytes gray_file(const Geometry &g, const std::function<uint8_t(int, int)> &gray) {
  const int w = g.width, h = g.height;
  Bytes out;
  for (int ty = 0; ty < g.down; ++ty)
    for (int tx = 0; tx < g.across; ++tx)
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
          out.push_back(0);  // Cb of the pair, or Cr: both 0
          out.push_back(gray(tx * w + x, ty * h + r));
        }
  return out;
}

// No colour: a preview pixel no row handed over, which the shell draws as
// the area around the picture.
constexpr uint32_t OUTSIDE = 0xFF000000;

// The preview of one redraw: ph rows of pw RGB pixels, OUTSIDE where no
// picture pixel was handed over.
struct Redraw {
  int32_t pw, ph;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  std::vector<int32_t> rows_seen;
  bool drew = false;

  Redraw(int32_t w, int32_t h) : pw(w), ph(h), pixels(size_t(w) * h, OUTSIDE) {}
  uint32_t at(int32_t c, int32_t r) const { return pixels[size_t(r) * pw + c]; }
};

constexpr uint32_t WHITE = 0xFFFFFF;

uint32_t gray_rgb(uint8_t y) {
  return uint32_t{y} << 16 | uint32_t{y} << 8 | y;
}

Redraw redraw(const InputFile &input, const Geometry &g, int32_t pw, int32_t ph,
              ByteOrder order = ByteOrder::UYVY) {
  Redraw out(pw, ph);
  out.drew = preview_render_rows(input, g, order, pw, ph,
                                 [&out](int32_t x, int32_t r, const uint8_t *rgb, int32_t cols) {
                                   out.rows_seen.push_back(r);
                                   ASSERT_GE(r, 0);
                                   ASSERT_LT(r, out.ph);
                                   ASSERT_GE(x, 0);
                                   ASSERT_LE(x + cols, out.pw);
                                   for (int32_t c = 0; c < cols; ++c)
                                     out.pixels[size_t(r) * out.pw + x + c] =
                                         uint32_t{rgb[3 * c]} << 16 |
                                         uint32_t{rgb[3 * c + 1]} << 8 | rgb[3 * c + 2];
                                 });
  return out;
}

// --- Mapping. -------------------------------------------------------------

TEST(PreviewMapping, RoundsToNearestWithHalvesToEven) {
  // 2.5 → 2, 7.5 → 8, 12.5 → 12: halves go to the even neighbour.
  const std::pair<int32_t, int64_t> cases[] = {{0, 0}, {1, 2}, {2, 5}, {3, 8}, {5, 12}, {7, 18}};
  for (const auto &[index, picture] : cases)
    EXPECT_EQ(preview_to_picture(index, 2.5), picture) << "index " << index;
}

TEST(PreviewMapping, A1056x704PictureFillsA350x233PreviewDownToRow701) {
  // 704 / 233 is a little more than 1056 / 350: the height decides.
  PreviewPlan plan;
  ASSERT_TRUE(plan_preview(geometry(1056, 704, 1, 1), 350, 233, &plan));
  EXPECT_EQ(plan.cols, 350);
  EXPECT_EQ(plan.rows, 233);
  EXPECT_EQ(plan.left, 0);
  EXPECT_EQ(plan.top, 0);
  EXPECT_DOUBLE_EQ(plan.scale, 704.0 / 233.0);
  EXPECT_EQ(preview_to_picture(232, plan.scale), 701);
  EXPECT_EQ(preview_to_picture(349, plan.scale), 1054);
}

// The whole picture, at one scale both ways, in the middle.
TEST(PreviewMapping, FitsBothSidesKeepingTheAspectAndNeverMagnifies) {
  const struct {
    const char *what;
    Geometry g;
    int32_t pw, ph;
    double scale;
    int32_t cols, rows, left, top;
  } cases[] = {
      {"wider: the width decides", geometry(1000, 600, 1, 1), 350, 233, 1000.0 / 350, 350, 210,
       0, 11},
      // A 1 x 2 matrix of 1920 x 1080 (1920 x 2160): the bottom sub-image too.
      {"taller: the height decides", geometry(1920, 1080, 1, 2), 350, 233, 2160.0 / 233, 208,
       233, 71, 0},
      {"portrait", geometry(600, 1000, 1, 1), 350, 233, 1000.0 / 233, 140, 233, 105, 0},
      {"smaller than the preview: as it is", geometry(26, 50, 1, 1), 350, 233, 1.0, 26, 50, 162,
       91},
      {"one pixel", geometry(1, 1, 1, 1), 350, 233, 1.0, 1, 1, 174, 116},
      {"a row one pixel high", geometry(5000, 1, 1, 1), 350, 233, 5000.0 / 350, 350, 1, 0, 116},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PreviewPlan plan;
    ASSERT_TRUE(plan_preview(c.g, c.pw, c.ph, &plan));
    EXPECT_DOUBLE_EQ(plan.scale, c.scale);
    EXPECT_EQ(plan.cols, c.cols);
    EXPECT_EQ(plan.rows, c.rows);
    EXPECT_EQ(plan.left, c.left);
    EXPECT_EQ(plan.top, c.top);
    // Every covered index inside the picture, the next one beyond it.
    const int64_t W = picture_width(c.g), H = picture_height(c.g);
    EXPECT_LT(preview_to_picture(plan.cols - 1, plan.scale), W);
    EXPECT_LT(preview_to_picture(plan.rows - 1, plan.scale), H);
    if (plan.cols < c.pw) {
      EXPECT_GE(preview_to_picture(plan.cols, plan.scale), W);
    }
    if (plan.rows < c.ph) {
      EXPECT_GE(preview_to_picture(plan.rows, plan.scale), H);
    }
  }
}

TEST(PreviewMapping, DrawsNothingForGeometryItCannotShow) {
  PreviewPlan plan;
  const Geometry unusable[] = {
      geometry(0, 10, 1, 1),
      geometry(10, 0, 1, 1),
      geometry(10, 10, 0, 1),
      geometry(10, 10, 1, 0),
      geometry(-4, 10, 1, 1),
      geometry(int32_t(MAX_PICTURE_SIDE), 10, 2, 1),      // wider than GIMP holds
      geometry(10, int32_t(MAX_PICTURE_SIDE) + 1, 1, 1),  // taller
      geometry(INT32_MAX, INT32_MAX, 5, 5),
      // More sub-images than the dialog allows: a seek per sub-image and row.
      geometry(1, 5, MAX_SUBIMAGES + 1, 1),
      geometry(1, 5, 1, MAX_SUBIMAGES + 1),
      geometry(1, 5, 458756, 65534),
  };
  for (const Geometry &v : unusable)
    EXPECT_FALSE(plan_preview(v, 350, 233, &plan)) << v.width << " x " << v.height;
  EXPECT_FALSE(plan_preview(geometry(10, 10, 1, 1), 0, 233, &plan));
  EXPECT_FALSE(plan_preview(geometry(10, 10, 1, 1), 350, 0, &plan));
  EXPECT_TRUE(plan_preview(geometry(int32_t(MAX_PICTURE_SIDE), 1, 1, 1), 350, 233, &plan));
  EXPECT_TRUE(plan_preview(geometry(1, 5, MAX_SUBIMAGES, MAX_SUBIMAGES), 350, 233, &plan));
}

// --- Redraws. -------------------------------------------------------------

TEST(PreviewRedraw, SamplesRowsAndColumnsByRoundingHalvesToEven) {
  // 10 x 10 into 4 x 4: scale 2.5, picture rows and columns 0, 2, 5, 8.
  const Geometry vals = geometry(10, 10, 1, 1);
  const Bytes bytes = gray_file(vals, [](int x, int y) { return uint8_t(10 * y + x); });
  const MemoryInput file(bytes);
  const Redraw out = redraw(file, vals, 4, 4);
  ASSERT_TRUE(out.drew);
  const int picked[] = {0, 2, 5, 8};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(out.at(c, r), gray_rgb(uint8_t(10 * picked[r] + picked[c])))
          << "preview " << c << ", " << r;
}

TEST(PreviewRedraw, LastRowOf1056x704In350x233ShowsPictureRow701) {
  const Geometry vals = geometry(1056, 704, 1, 1);
  const Bytes bytes = gray_file(vals, [](int, int y) { return uint8_t(y); });
  const MemoryInput file(bytes);
  const Redraw out = redraw(file, vals, 350, 233);
  ASSERT_TRUE(out.drew);
  EXPECT_EQ(out.rows_seen.size(), 233u);
  EXPECT_EQ(out.at(0, 232), gray_rgb(uint8_t(701)));
  EXPECT_EQ(out.at(349, 232), gray_rgb(uint8_t(701)));
  EXPECT_EQ(out.at(0, 1), gray_rgb(3));  // 704 / 233 = 3.021
}

TEST(PreviewRedraw, WiderPictureIsCentredWithNoPictureAboveAndBelowReadingNothingForThem) {
  // 2 x 2 sub-images of 40 x 15: 80 x 30 into 20 x 20, scale 4. Preview rows
  // 6..13 show picture rows 0, 4, ..., 28; the rest lie above or below it.
  // The file goes on after the picture, so rows below it would be readable.
  const Geometry vals = geometry(40, 15, 2, 2);
  Bytes bytes = gray_file(vals, [](int x, int y) { return uint8_t(3 * x + y); });
  bytes.resize(bytes.size() * 4, 0x55);
  const MemoryInput file(bytes);
  const Redraw out = redraw(file, vals, 20, 20);
  ASSERT_TRUE(out.drew);
  EXPECT_EQ(out.rows_seen, (std::vector<int32_t>{6, 7, 8, 9, 10, 11, 12, 13}));
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c)
      EXPECT_EQ(out.at(c, r),
                r >= 6 && r < 14 ? gray_rgb(uint8_t(3 * 4 * c + 4 * (r - 6))) : OUTSIDE)
          << "preview " << c << ", " << r;

  // One stored row per sub-image column per shown row, nothing else: picture
  // row y lies in matrix row y / 15, at row y % 15 of its sub-images.
  std::multiset<int64_t> expected;
  for (int y = 0; y < 30; y += 4)
    for (int tx = 0; tx < 2; ++tx)
      expected.insert(((y / 15) * 2 + tx) * (40 * 15 * 2) + (y % 15) * 80);
  std::multiset<int64_t> read;
  size_t bytes_read = 0;
  for (const auto &[offset, length] : file.reads()) {
    read.insert(offset);
    bytes_read += length;
  }
  EXPECT_EQ(read, expected);
  EXPECT_EQ(bytes_read, expected.size() * 80);
}

TEST(PreviewRedraw, TallerPictureIsShownWholeInTheMiddleReadingOnlyShownRows) {
  // 10 x 100 into 10 x 5, scale 20: one column (picture column 0) in the
  // middle, preview column 4, showing picture rows 0, 20, ..., 80.
  const Geometry vals = geometry(10, 100, 1, 1);
  const Bytes bytes = gray_file(vals, [](int x, int y) { return uint8_t(x + 2 * y); });
  const MemoryInput file(bytes);
  const Redraw out = redraw(file, vals, 10, 5);
  ASSERT_TRUE(out.drew);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 10; ++c)
      EXPECT_EQ(out.at(c, r), c == 4 ? gray_rgb(uint8_t(2 * 20 * r)) : OUTSIDE)
          << "preview " << c << ", " << r;
  ASSERT_EQ(file.reads().size(), 5u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(file.reads()[i], std::make_pair(int64_t(i) * 20 * 20, size_t(20)));
}

// A 1 x 2 matrix of sub-images wider than high: the lower sub-image must
// show inside the preview, not below its bottom.
TEST(PreviewRedraw, BothSubImagesOfA1x2MatrixShow) {
  const Geometry vals = geometry(40, 20, 1, 2);
  const Bytes bytes = gray_file(vals, [](int, int y) { return uint8_t(y < 20 ? 50 : 200); });
  const MemoryInput file(bytes);
  const Redraw out = redraw(file, vals, 40, 20);  // scale 2: 20 x 20 in the middle
  ASSERT_TRUE(out.drew);
  EXPECT_EQ(out.at(20, 0), gray_rgb(50));
  EXPECT_EQ(out.at(20, 19), gray_rgb(200));
  EXPECT_EQ(out.at(9, 10), OUTSIDE);
  EXPECT_EQ(out.at(10, 10), gray_rgb(200));
  EXPECT_EQ(out.at(29, 10), gray_rgb(200));
  EXPECT_EQ(out.at(30, 10), OUTSIDE);
}

TEST(PreviewRedraw, MissingThirdSubImageOfA3x1MatrixIsWhite) {
  // A file that holds two of three sub-images of 30 x 20; 90 x 20 into
  // 45 x 10 (scale 2): columns 30..44 show picture columns 60..88.
  const Geometry vals = geometry(30, 20, 3, 1);
  Bytes bytes = gray_file(vals, [](int x, int y) { return uint8_t(x + y); });
  bytes.resize(2 * 30 * 20 * 2);
  const MemoryInput file(bytes);
  const Redraw out = redraw(file, vals, 45, 10);
  ASSERT_TRUE(out.drew);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 45; ++c)
      EXPECT_EQ(out.at(c, r), c < 30 ? gray_rgb(uint8_t(2 * c + 2 * r)) : WHITE)
          << "preview " << c << ", " << r;
  // Rows of the third sub-image start beyond the file: never read.
  for (const auto &[offset, length] : file.reads())
    EXPECT_LT(offset, int64_t(bytes.size()));
}

TEST(PreviewRedraw, RowsBeyondTheEndOfTheFileAndAShortRowAreWhite) {
  // 10 x 10, the file ends halfway through row 5.
  const Geometry vals = geometry(10, 10, 1, 1);
  Bytes bytes = gray_file(vals, [](int x, int y) { return uint8_t(1 + x + 10 * y); });
  bytes.resize(5 * 20 + 10);
  const MemoryInput file(bytes);
  const Redraw out = redraw(file, vals, 10, 10);
  ASSERT_TRUE(out.drew);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c)
      EXPECT_EQ(out.at(c, r), r < 5 ? gray_rgb(uint8_t(1 + c + 10 * r)) : WHITE)
          << "preview " << c << ", " << r;
}

// One pair Y0 = 100, Y1 = 200, Cb = 32, Cr = -16 in both byte orders; the
// RGB values worked out by hand from the fixed-point formula:
// R = Y + floor((1.402 Cr) + 0.5), G = Y + floor(-0.344136 Cb - 0.714141 Cr + 0.5),
// B = Y + floor(1.772 Cb + 0.5), clamped to 0..255.
TEST(PreviewRedraw, ReadsBothByteOrders) {
  const uint32_t left = 78u << 16 | 100u << 8 | 157u;
  const uint32_t right = 178u << 16 | 200u << 8 | 255u;
  struct Order {
    ByteOrder order;
    Bytes pair;
  };
  const Order orders[] = {
      {ByteOrder::UYVY, {32, 100, 0xF0, 200}},
      {ByteOrder::YUYV, {100, 32, 200, 0xF0}},
  };
  for (const Order &o : orders) {
    SCOPED_TRACE(raw_type_of(o.order));
    const MemoryInput file(o.pair);
    const Redraw out = redraw(file, geometry(2, 1, 1, 1), 2, 2, o.order);
    ASSERT_TRUE(out.drew);
    EXPECT_EQ(out.at(0, 0), left);
    EXPECT_EQ(out.at(1, 0), right);
    EXPECT_EQ(out.at(0, 1), OUTSIDE);  // below the picture
  }
}

TEST(PreviewRedraw, SeeksTo64BitOffsetsOfALargeHiResFile) {
  // 5 x 5 sub-images of 100000 x 100000 (500000 square, within GIMP's
  // limit): sub-image (4, 4) starts at 24 × 2 × 10^10 bytes. Each luma byte
  // holds bits 29..36 of its offset, so an offset cut to 32 bits shows.
  const Geometry vals = geometry(100000, 100000, 5, 5);
  const int64_t size = int64_t{2} * 100000 * 100000 * 25;
  const FunctionInput file(size,
                          [](int64_t p) { return p % 2 == 1 ? uint8_t(p >> 29) : uint8_t(0); });
  const Redraw out = redraw(file, vals, 5, 5);  // scale 100000: picture rows 0, 10^5, ...
  ASSERT_TRUE(out.drew);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      // Pixel x = 10^5 c is the first of sub-image column c; its row is the
      // first of matrix row r.
      const int64_t offset = (int64_t{r} * 5 + c) * int64_t{2} * 100000 * 100000;
      EXPECT_EQ(out.at(c, r), gray_rgb(uint8_t((offset + 1) >> 29))) << c << ", " << r;
    }
}

// No file: the picture has no data, white; an unusable geometry has no
// picture at all.
TEST(PreviewRedraw, UnusableInputShowsNoDataAndUnusableGeometryNoPictureWithoutReading) {
  const Geometry vals = geometry(10, 10, 1, 1);
  const Bytes bytes = gray_file(vals, [](int, int) { return uint8_t(7); });
  {
    SCOPED_TRACE("no file");
    const Redraw out = redraw(InputFile(), vals, 10, 10);
    EXPECT_TRUE(out.drew);
    for (uint32_t p : out.pixels)
      ASSERT_EQ(p, WHITE);
  }
  const Geometry unusable[] = {geometry(0, 10, 1, 1), geometry(10, 0, 1, 1),
                               geometry(10, 10, 0, 1), geometry(10, 10, 1, 0),
                               geometry(int32_t(MAX_PICTURE_SIDE) + 1, 10, 1, 1)};
  for (const Geometry &v : unusable) {
    SCOPED_TRACE(testing::Message() << v.width << " x " << v.height << ", " << v.across << " x "
                                    << v.down);
    const MemoryInput file(bytes);
    const Redraw out = redraw(file, v, 10, 10);
    EXPECT_FALSE(out.drew);
    EXPECT_TRUE(out.rows_seen.empty());
    EXPECT_TRUE(file.reads().empty());
  }
  {
    SCOPED_TRACE("file size -1");
    const MemoryInput file(-1, bytes);
    const Redraw out = redraw(file, vals, 10, 10);
    for (uint32_t p : out.pixels)
      ASSERT_EQ(p, WHITE);
    EXPECT_TRUE(file.reads().empty());
  }
}

TEST(PreviewRenderRow, GivesAWhiteRowForGeometryOrRowsOutsideThePicture) {
  const Bytes bytes(200, 7);
  const MemoryInput file(bytes);
  Bytes preview(10 * 3, 0), full(10 * 3, 0), raw(20, 0);
  const struct {
    Geometry vals;
    int32_t y;
  } cases[] = {
      {geometry(0, 10, 1, 1), 0}, {geometry(10, 0, 1, 1), 0}, {geometry(10, 10, 0, 1), 0},
      {geometry(10, 10, 1, 0), 0}, {geometry(10, 10, 1, 1), 10}, {geometry(10, 10, 1, 1), -1},
  };
  for (const auto &c : cases) {
    std::fill(preview.begin(), preview.end(), 0);
    preview_render_row(file, c.vals, ByteOrder::UYVY, preview.data(), full.data(), raw.data(), 10,
                       c.y, 1.0, 3);
    EXPECT_EQ(preview, Bytes(30, 255)) << c.vals.width << " x " << c.vals.height << " row " << c.y;
  }
  EXPECT_TRUE(file.reads().empty());
}

TEST(PreviewRenderRow, ColumnsMappingBeyondThePictureAreWhite) {
  // A 10-pixel row sampled at scale 2 over 8 columns: 0, 2, ..., 8, then
  // 10, 12, 14 lie beyond it.
  const Geometry vals = geometry(10, 1, 1, 1);
  const Bytes bytes = gray_file(vals, [](int x, int) { return uint8_t(20 + x); });
  const MemoryInput file(bytes);
  Bytes preview(8 * 3, 0), full(10 * 3, 0), raw(20, 0);
  preview_render_row(file, vals, ByteOrder::UYVY, preview.data(), full.data(), raw.data(), 8, 0,
                     2.0, 3);
  for (int c = 0; c < 8; ++c) {
    const uint8_t expected = c < 5 ? uint8_t(20 + 2 * c) : 255;
    EXPECT_EQ(preview[3 * c], expected) << c;
    EXPECT_EQ(preview[3 * c + 1], expected) << c;
    EXPECT_EQ(preview[3 * c + 2], expected) << c;
  }
}

TEST(PreviewRenderRow, LeavesTheFourthByteOfEachPixelAtFourBytesPerPixel) {
  // A 4 x 2 picture whose file holds its first row and 2 bytes: row 0 is decoded,
  // row 1 is white for a short read, row 2 lies outside the picture.
  const Geometry vals = geometry(4, 2, 1, 1);
  Bytes bytes = gray_file(vals, [](int x, int) { return uint8_t(40 + x); });
  bytes.resize(10);
  const MemoryInput file(bytes);
  for (const int32_t y : {0, 1, 2}) {
    Bytes preview(4 * 4, 0x5A), full(4 * 4, 0x5A), raw(8, 0);
    preview_render_row(file, vals, ByteOrder::UYVY, preview.data(), full.data(), raw.data(), 4, y,
                       1.0, 4);
    for (int c = 0; c < 4; ++c) {
      const uint8_t expected = y == 0 ? uint8_t(40 + c) : 255;
      EXPECT_EQ(preview[4 * c], expected) << "row " << y << " column " << c;
      EXPECT_EQ(preview[4 * c + 2], expected) << "row " << y << " column " << c;
      EXPECT_EQ(preview[4 * c + 3], 0x5A) << "row " << y << " column " << c;
      EXPECT_EQ(full[4 * c + 3], 0x5A) << "row " << y << " column " << c;
    }
  }
}

// --- The load dialog's width and height bound. ---------------------------

TEST(LoadDialogBounds, WidthAndHeightGoUpToHalfTheFileSizeWithinOneAndInt32) {
  const std::pair<int64_t, int32_t> cases[] = {
      {1486848, 743424},          // one 1056 x 704 picture
      {1000001, 500000},          // odd sizes truncate
      {2, 1},         {1, 1},     // never below the lower bound 1
      {0, 1},         {-1, 1},    // size unknown
      {int64_t{1} << 40, INT32_MAX},  // a file beyond 4 GiB
  };
  for (const auto &[size, bound] : cases)
    EXPECT_EQ(side_upper_bound(size), bound) << size;
}

}  // namespace
