// The float precision of GIMP 3's load in a real GIMP: a file opened in
// 32-bit float and overwritten as it is comes back byte for byte, over a
// table of geometries (both byte orders, odd widths, every HiRes matrix)
// and pictures full of YCbCr combinations outside the RGB cube; an edit
// of one region changes the bytes of that region's pixel pairs only; a
// float image written in another matrix keeps every sample; a picture
// converted to floating point is written from its floats, one converted to
// 16-bit integers as before; the default stays 8-bit. GIMP 2.10's plug-in
// loads 8-bit only: every case is GIMP 3's.
//
// All cases run in ONE start of GIMP (see harness/gimp_batch.h).
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/format/layout.h"
#include "core/pixels/float_convert.h"
#include "harness/gimp_batch.h"
#include "harness/host.h"
#include "harness/host_checks.h"
#include "harness/outcome_checks.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"
#include "support/param_names.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;

constexpr OnHosts kFloatHosts = gimp3_only("GIMP 2.10's plug-in loads 8-bit only");

// GimpPrecision values (the same numbers in both GIMPs' enums).
constexpr int kU8NonLinear = 150;
constexpr int kFloatNonLinear = 650;

// Pair after pair, every combination of a few luma and chroma values at
// and near the ends of their ranges: most lie outside the RGB cube.
Bytes gamut_corners(const Geometry &g, ByteOrder order) {
  static const int kLuma[] = {0, 1, 128, 254, 255};
  static const int kChroma[] = {-128, -127, -1, 0, 1, 126, 127};
  const PairOffsets o = pair_offsets(order);
  Bytes file(size_t(picture_bytes(g)));
  size_t at = 0;
  for (int i = 0; at < file.size(); ++i, at += 4) {
    const size_t left = file.size() - at;
    uint8_t pair[4];
    pair[o.y] = uint8_t(kLuma[i % 5]);
    pair[o.y + 2] = uint8_t(kLuma[(i / 5) % 5]);
    pair[o.u] = uint8_t(int8_t(kChroma[(i / 25) % 7]));
    pair[o.v] = uint8_t(int8_t(kChroma[(i / 175) % 7]));
    std::copy(pair, pair + std::min<size_t>(4, left), &file[at]);
  }
  return file;
}

enum class Content { RANDOM, GAMUT_CORNERS };

struct WriteBack {
  const char *name;
  RawFormat format;
  Content content;
  int processors;
};

// gtest names a failing case by its name rather than by its bytes.
void PrintTo(const WriteBack &c, std::ostream *os) { *os << c.name; }

// Open in float, then Overwrite: an export with the last values over the
// file it was loaded from, which writes the image's own layout.
const WriteBack kWriteBacks[] = {
    {"uyvy-1x1-101x37-odd", raw_format(101, 37, 1, 1, UYVY), Content::RANDOM, 1},
    {"yuyv-1x1-101x37-odd", raw_format(101, 37, 1, 1, YUYV), Content::RANDOM, 4},
    {"uyvy-1x1-175x14-corners", raw_format(175, 14, 1, 1, UYVY), Content::GAMUT_CORNERS, 1},
    {"yuyv-1x1-175x14-corners", raw_format(175, 14, 1, 1, YUYV), Content::GAMUT_CORNERS, 3},
    {"uyvy-1x2-16x9", raw_format(16, 9, 1, 2, UYVY), Content::RANDOM, 2},
    {"yuyv-2x2-5x3-odd", raw_format(5, 3, 2, 2, YUYV), Content::RANDOM, 1},
    {"uyvy-3x2-35x10-corners-odd", raw_format(35, 10, 3, 2, UYVY), Content::GAMUT_CORNERS, 4},
    {"yuyv-3x3-8x4", raw_format(8, 4, 3, 3, YUYV), Content::RANDOM, 2},
    {"uyvy-4x3-7x6-odd", raw_format(7, 6, 4, 3, UYVY), Content::RANDOM, 3},
    {"yuyv-4x4-12x70", raw_format(12, 70, 4, 4, YUYV), Content::RANDOM, 4},
    {"uyvy-5x4-9x5-odd", raw_format(9, 5, 5, 4, UYVY), Content::GAMUT_CORNERS, 2},
    {"yuyv-5x5-13x131-odd", raw_format(13, 131, 5, 5, YUYV), Content::RANDOM, 32},
    {"uyvy-5x5-1x1", raw_format(1, 1, 5, 5, UYVY), Content::RANDOM, 1},
};

std::string float_load(const std::string &file, const RawFormat &f, int processors) {
  const Geometry &g = f.geometry;
  return "(car (file-raw-yuv-422-load #:run-mode RUN-NONINTERACTIVE #:file " + q(file) +
         " #:width " + n(g.width) + " #:height " + n(g.height) + " #:subimages-x " +
         n(g.across) + " #:subimages-y " + n(g.down) + " #:raw-type " +
         n(raw_type_of(f.order)) + " #:num-processors " + n(processors) +
         " #:precision 1))";
}

std::string export_call(const std::string &mode, const std::string &file,
                        const std::string &args = "") {
  return "(file-raw-yuv-422-export #:run-mode " + mode + " #:image image #:file " + q(file) +
         args + ")";
}

// The facts of a case: the image's precision, then the image is deleted.
std::string precision_facts() {
  return "(let ((precision (car (gimp-image-get-precision image))))\n"
         "    (gimp-image-delete image)\n"
         "    (list (list \"precision\" precision)))";
}

Bytes original_of(const WriteBack &c) {
  return c.content == Content::RANDOM ? random_raw_file(c.format.geometry, 7)
                                      : gamut_corners(c.format.geometry, c.format.order);
}

std::string written_path(GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".422");
}

// --- An edit of one region. ------------------------------------------------

// A 40 x 20 picture in 2 x 1 sub-images of 20 x 20, a rectangle filled
// with one colour that starts and ends in the middle of pixel pairs and
// crosses the sub-image edge.
constexpr char kEditCase[] = "edit-one-region";
const RawFormat kEditFormat = raw_format(20, 20, 2, 1, UYVY);
constexpr int kEditX = 15, kEditY = 3, kEditWidth = 10, kEditHeight = 6;
constexpr int kFill[3] = {40, 200, 90};

// Each stored pair of the edited file as the float writer makes it of the
// loaded pixels and the fill: the pairs the rectangle does not touch as
// they were, the others from their two pixels, found by the layout.
Bytes edited_expected(const Bytes &file) {
  const Geometry &g = kEditFormat.geometry;
  const PairOffsets o = pair_offsets(kEditFormat.order);
  Bytes out = file;
  float fill[3];
  for (int c = 0; c < 3; ++c)
    fill[c] = float(kFill[c]) / 255.0f;
  for (int y = kEditY; y < kEditY + kEditHeight; ++y)
    for (int x = kEditX - kEditX % 2; x < kEditX + kEditWidth; x += 2) {
      const int64_t row = stored_row_offset(g, x / g.width, 0, y);
      uint8_t *pair = &out[size_t(row + 4 * ((x % g.width) / 2))];
      ExactYCbCr pixel[2];
      for (int side = 0; side < 2; ++side) {
        const int px = x + side;
        float rgb[3];
        if (px >= kEditX && px < kEditX + kEditWidth)
          std::copy(fill, fill + 3, rgb);
        else
          ycbcr_to_rgb_float(pair[o.y + 2 * side], int8_t(pair[o.u]), int8_t(pair[o.v]), rgb);
        pixel[side] = rgb_float_to_ycbcr(rgb);
      }
      pair[o.y] = luma_byte(pixel[0].y);
      pair[o.y + 2] = luma_byte(pixel[1].y);
      pair[o.u] = chroma_byte((pixel[0].cb + pixel[1].cb) / 2);
      pair[o.v] = chroma_byte((pixel[0].cr + pixel[1].cr) / 2);
    }
  return out;
}

// --- Another matrix, and the default. --------------------------------------

// A 2 x 2 HiRes of even sub-images written as one picture: every pair stays
// a pair, so the samples are the file's, laid out anew.
constexpr char kRelayoutCase[] = "float-2x2-written-1x1";
const RawFormat kRelayoutFrom = raw_format(6, 4, 2, 2, YUYV);

Bytes relaid_out(const Bytes &file) {
  const Geometry &from = kRelayoutFrom.geometry;
  Bytes out;
  for (int y = 0; y < from.height * from.down; ++y)
    for (int tx = 0; tx < from.across; ++tx) {
      const int64_t row = stored_row_offset(from, tx, y / from.height, y % from.height);
      out.insert(out.end(), file.begin() + row, file.begin() + row + 2 * from.width);
    }
  return out;
}

// --- Pictures that did not come from a .422, in GIMP's other precisions. ---

// An 8-bit picture converted: to floating point it is written from its
// float pixels (each pair's chroma the mean of its two pixels'), to 16-bit
// integers as before (the left pixel's chroma).
struct ConvertedPrecision {
  const char *name;
  int precision;  // GimpPrecision
  bool written_in_float;
};

const ConvertedPrecision kConvertedPrecisions[] = {
    {"ppm-in-float", kFloatNonLinear, true},
    {"ppm-in-half-float", 550, true},  // GIMP_PRECISION_HALF_NON_LINEAR
    {"ppm-in-16-bit", 250, false},     // GIMP_PRECISION_U16_NON_LINEAR
};

void PrintTo(const ConvertedPrecision &c, std::ostream *os) { *os << c.name; }

const RawFormat kConvertedFormat = raw_format(11, 4, 1, 1, YUYV);

Picture converted_picture() { return random_picture(11, 4, 14); }

// The bytes the float writer makes of an 8-bit picture's pixels as floats
// (v / 255), pair by pair by the layout.
Bytes float_encoded(const Picture &picture, const RawFormat &f) {
  const PairOffsets o = pair_offsets(f.order);
  Bytes out(size_t(picture_bytes(f.geometry)), 0);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; x += 2) {
      uint8_t *pair = &out[size_t(stored_row_offset(f.geometry, 0, 0, y) + 2 * x)];
      ExactYCbCr pixel[2];
      const int sides = x + 1 < picture.width ? 2 : 1;
      for (int side = 0; side < sides; ++side) {
        float rgb[3];
        for (int c = 0; c < 3; ++c)
          rgb[c] = float(picture.at(x + side, y)[c]) / 255.0f;
        pixel[side] = rgb_float_to_ycbcr(rgb);
        pair[o.y + 2 * side] = luma_byte(pixel[side].y);
      }
      if (sides == 1) {  // half a pair: Y and Cb only
        pair[o.u] = chroma_byte(pixel[0].cb);
        continue;
      }
      pair[o.u] = chroma_byte((pixel[0].cb + pixel[1].cb) / 2);
      pair[o.v] = chroma_byte((pixel[0].cr + pixel[1].cr) / 2);
    }
  return out;
}

constexpr char kDefaultCase[] = "default-is-8-bit";
const RawFormat kDefaultFormat = raw_format(10, 4, 1, 1, UYVY);

void add_cases(GimpBatch &gimp) {
  if (!kFloatHosts.runs_here())
    return;
  for (const WriteBack &c : kWriteBacks) {
    const std::string file = written_path(gimp, c.name);
    write_file(file, original_of(c));
    gimp.add_case(c.name, "(let ((image " + float_load(file, c.format, c.processors) +
                              "))\n  " + export_call("RUN-WITH-LAST-VALS", file) + "\n  " +
                              precision_facts() + ")");
  }

  const std::string edit_in = written_path(gimp, kEditCase);
  write_file(edit_in, random_raw_file(kEditFormat.geometry, 11));
  gimp.add_case(kEditCase,
                "(let* ((image " + float_load(edit_in, kEditFormat, 2) +
                    ")\n       (layer (vector-ref (rawyuv-layers image) 0)))\n"
                    "  (gimp-image-select-rectangle image CHANNEL-OP-REPLACE " +
                    n(kEditX) + " " + n(kEditY) + " " + n(kEditWidth) + " " + n(kEditHeight) +
                    ")\n  (gimp-context-set-foreground '(" + n(kFill[0]) + " " + n(kFill[1]) +
                    " " + n(kFill[2]) + "))\n  (gimp-drawable-edit-fill layer FILL-FOREGROUND)\n"
                    "  (gimp-selection-none image)\n  " +
                    export_call("RUN-WITH-LAST-VALS", gimp.file("edited.422")) + "\n  " +
                    precision_facts() + ")");

  const std::string relayout_in = written_path(gimp, kRelayoutCase);
  write_file(relayout_in, random_raw_file(kRelayoutFrom.geometry, 12));
  gimp.add_case(kRelayoutCase,
                "(let ((image " + float_load(relayout_in, kRelayoutFrom, 1) + "))\n  " +
                    export_call("RUN-NONINTERACTIVE", gimp.file("relaid.422"),
                                " #:raw-type 1 #:subimages-x 1 #:subimages-y 1") +
                    "\n  " + precision_facts() + ")");

  for (const ConvertedPrecision &c : kConvertedPrecisions) {
    const std::string ppm = gimp.file(std::string(c.name) + ".ppm");
    write_ppm(ppm, converted_picture());
    gimp.add_case(c.name, "(let ((image (rawyuv-open-ppm " + q(ppm) + ")))\n  " +
                              "(gimp-image-convert-precision image " + n(c.precision) + ")\n  " +
                              export_call("RUN-NONINTERACTIVE", written_path(gimp, c.name),
                                          " #:raw-type 1 #:subimages-x 1 #:subimages-y 1") +
                              "\n  " + precision_facts() + ")");
  }

  const std::string default_in = written_path(gimp, kDefaultCase);
  write_file(default_in, random_raw_file(kDefaultFormat.geometry, 13));
  gimp.add_case(kDefaultCase,
                "(let ((image (car (file-raw-yuv-422-load #:run-mode RUN-NONINTERACTIVE #:file " +
                    q(default_in) + " #:width 10 #:height 4))))\n  " +
                    export_call("RUN-WITH-LAST-VALS", gimp.file("default-back.422")) + "\n  " +
                    precision_facts() + ")");
}

class FloatInGimp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gimp(); }
  static GimpBatch &gimp() { return shared_batch("float", add_cases); }
  static const CaseOutcome &outcome(const std::string &name) { return gimp().result(name); }
};

class WriteBackTest : public FloatInGimp, public ::testing::WithParamInterface<WriteBack> {};

TEST_P(WriteBackTest, AnUneditedFloatImageOverwritesItsFileByteForByte) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kFloatHosts);
  const WriteBack &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("precision"), kFloatNonLinear);
  const Bytes original = original_of(c);
  EXPECT_TRUE(same_bytes(original, read_file(written_path(gimp(), c.name))));
  // Bytes an 8-bit load could not give back.
  if (c.content == Content::GAMUT_CORNERS) {
    EXPECT_NE(encode_expected(decode_expected(original, c.format), c.format), original);
  }
}

INSTANTIATE_TEST_SUITE_P(Float, WriteBackTest, ::testing::ValuesIn(kWriteBacks),
                         param_name<WriteBack>);

TEST_F(FloatInGimp, AnEditChangesTheBytesOfTheEditedPairsOnly) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kFloatHosts);
  const CaseOutcome &o = outcome(kEditCase);
  ASSERT_TRUE(o.ok) << o.describe();
  const Bytes original = random_raw_file(kEditFormat.geometry, 11);
  const Bytes edited = read_file(gimp().file("edited.422"));
  const Bytes expected = edited_expected(original);
  // The expectation itself changes the pairs the rectangle touches, and
  // those only: 6 rows of 3 pairs on each side of the sub-image edge.
  size_t changed_pairs = 0;
  for (size_t at = 0; at < original.size(); at += 4)
    changed_pairs += !std::equal(&original[at], &original[at] + 4, &expected[at]);
  EXPECT_EQ(changed_pairs, size_t(kEditHeight * 6));
  EXPECT_TRUE(same_bytes(expected, edited));
}

TEST_F(FloatInGimp, AFloatImageWrittenInAnotherMatrixKeepsEverySample) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kFloatHosts);
  const CaseOutcome &o = outcome(kRelayoutCase);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_TRUE(same_bytes(relaid_out(random_raw_file(kRelayoutFrom.geometry, 12)),
                         read_file(gimp().file("relaid.422"))));
}

class ConvertedPrecisionTest : public FloatInGimp,
                               public ::testing::WithParamInterface<ConvertedPrecision> {};

TEST_P(ConvertedPrecisionTest, FloatingPointImagesAreWrittenFromTheirFloatsIntegerOnesAsBefore) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kFloatHosts);
  const ConvertedPrecision &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("precision"), c.precision);
  const Picture picture = converted_picture();
  const Bytes expected = c.written_in_float ? float_encoded(picture, kConvertedFormat)
                                            : encode_expected(picture, kConvertedFormat);
  EXPECT_TRUE(same_bytes(expected, read_file(written_path(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Float, ConvertedPrecisionTest, ::testing::ValuesIn(kConvertedPrecisions),
                         param_name<ConvertedPrecision>);

TEST_F(FloatInGimp, WithoutAPrecisionTheLoadIs8BitAndWritesAsBefore) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kFloatHosts);
  const CaseOutcome &o = outcome(kDefaultCase);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("precision"), kU8NonLinear);
  const Bytes original = random_raw_file(kDefaultFormat.geometry, 13);
  EXPECT_TRUE(same_bytes(encode_expected(decode_expected(original, kDefaultFormat), kDefaultFormat),
                         read_file(gimp().file("default-back.422"))));
}

}  // namespace
