// Width, height and matrix from a byte count: the camera table in matrix
// order first, then single pictures of 4:3 or 16:9 shape.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/format/geometry_guess.h"

using namespace rawyuv;

namespace {

// Names the message a case expects from guess_miss_line. NONE also stands for success: the first
// test requires found() to be true exactly for the NONE cases, so a case with a geometry must
// carry NONE and a miss one of the other two.
enum class Line { NONE, NOT_PLAUSIBLE, NO_FIT };

// A miss is written as width and height 0 in a 1 × 1 matrix, because both the sides and the matrix
// are compared for misses too.
struct GuessCase {
  int64_t bytes;
  int32_t width, height, across, down;
  Line line;
  const char *why;
};

// Many counts fit several geometries, so a row checks which match comes first as well as that one
// exists. 3840 × 2160 × 2 is 16,588,800 bytes, which is 2 × 2 of 1920x1080 and also 4 × 4 of
// 960x540; the 2 × 2 matrix stands earlier in the table and wins. The shapes are tried after the
// table: 24 bytes are 12 pixels, 4 × 3, and 288 bytes are 144 pixels, 16 × 9.
const GuessCase kCases[] = {
    // Table order: every 1 × 1 size before any matrix.
    {1920 * 1080 * 2, 1920, 1080, 1, 1, Line::NONE,
     "1920x1080 although 1x2 of 1920x540, 2x2 of 960x540, 3x2 of 720x480 match too"},
    {1920 * 540 * 2, 1920, 540, 1, 1, Line::NONE, "1920x540, not 1x2 of 960x540"},
    {720 * 480 * 2, 720, 480, 1, 1, Line::NONE, "3:2 found only through the table"},
    {1120 * 746 * 2 * 2, 1120, 746, 1, 2, Line::NONE, "first size, second matrix"},
    {3840 * 2160 * 2, 1920, 1080, 2, 2, Line::NONE, "2x2 of 1920x1080, not 4x4 of 960x540"},
    {1024 * 680 * 2 * 4, 1024, 680, 2, 2, Line::NONE, "the repeated 1024x680"},
    {1904 * 1270 * 2 * 25, 1904, 1270, 5, 5, Line::NONE, "largest matrix, largest size"},
    // Shapes.
    {24, 4, 3, 1, 1, Line::NONE, "smallest 4:3"},
    {288, 16, 9, 1, 1, Line::NONE, "smallest 16:9"},
    {1600 * 1200 * 2, 1600, 1200, 1, 1, Line::NONE, "4:3"},
    {1280 * 720 * 2, 1280, 720, 1, 1, Line::NONE, "16:9"},
    {1601 * 1200 * 2, 0, 0, 1, 1, Line::NO_FIT, "one pixel off 4:3"},
    // Counts no picture has.
    {-1, 0, 0, 1, 1, Line::NOT_PLAUSIBLE, "size unknown"},
    {0, 0, 0, 1, 1, Line::NOT_PLAUSIBLE, "empty"},
    {2, 0, 0, 1, 1, Line::NOT_PLAUSIBLE, "below 4"},
    {3, 0, 0, 1, 1, Line::NOT_PLAUSIBLE, "below 4, odd"},
    {1920 * 1080 * 2 + 1, 0, 0, 1, 1, Line::NOT_PLAUSIBLE, "odd"},
    {4, 0, 0, 1, 1, Line::NO_FIT, "plausible, fits nothing"},
    {6, 0, 0, 1, 1, Line::NO_FIT, "plausible, fits nothing"},
    // Beyond 32 bits: 2400000000 would be a 40000x30000 4:3 picture.
    {int64_t{2147483647} + 1, 0, 0, 1, 1, Line::NOT_PLAUSIBLE, "2^31"},
    {int64_t{2400000000}, 0, 0, 1, 1, Line::NOT_PLAUSIBLE, "4:3 beyond 2^31"},
    {int64_t{1} << 40, 0, 0, 1, 1, Line::NOT_PLAUSIBLE, "2^40"},
};

// Spells the lines out by hand, so a change of wording in guess_miss_line shows up as a failure.
// The two misses begin differently, "file size:" against "size:", and the line feed is part of the
// text.
std::string expected_line(const GuessCase &c) {
  const std::string n = std::to_string(c.bytes);
  switch (c.line) {
    case Line::NOT_PLAUSIBLE:
      return "file size:" + n + " bytes is not plausible (failed to guess width/height)\n";
    case Line::NO_FIT:
      return "size:" + n + " bytes (failed to guess width/height)\n";
    case Line::NONE:
      break;
  }
  // Reached for NONE, which leaves the switch by its break: a guess that succeeded has no line.
  return "";
}

TEST(GuessGeometry, GuessesFromTableThenShapes) {
  for (const GuessCase &c : kCases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes: " + c.why);
    const GeometryGuess guess = guess_geometry(c.bytes);
    EXPECT_EQ(guess.geometry.width, c.width);
    EXPECT_EQ(guess.geometry.height, c.height);
    EXPECT_EQ(guess.geometry.across, c.across);
    EXPECT_EQ(guess.geometry.down, c.down);
    EXPECT_EQ(guess.found(), c.line == Line::NONE);
  }
}

// The shells print the line; the guess itself prints nothing.
TEST(GuessGeometry, GivesOneLineWhenNothingFitsAndNothingOtherwise) {
  for (const GuessCase &c : kCases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes: " + c.why);
    testing::internal::CaptureStdout();
    const GeometryGuess guess = guess_geometry(c.bytes);
    // The capture is read before guess_miss_line is called, so it covers the output of
    // guess_geometry alone.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(guess_miss_line(guess, c.bytes), expected_line(c));
  }
}

// The order of the rows is behaviour, since the first match wins. Moving 2 × 2 behind 4 × 4, for
// instance, would turn a 3840x2160 picture into sixteen sub-images.
TEST(GuessGeometry, TablesHoldTheKnownSizesInSearchOrder) {
  const struct {
    int32_t across, down;
  } matrices[9] = {{1, 1}, {1, 2}, {2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4}, {5, 4}, {5, 5}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(known_matrices[i].across, matrices[i].across) << "matrix row " << i;
    EXPECT_EQ(known_matrices[i].down, matrices[i].down) << "matrix row " << i;
  }
  // 1024x680 stands at rows 2 and 13. The second entry can't change a guess, as the first is met
  // earlier, but it holds its place, so dropping it would shift each later row and fail here.
  const struct {
    int32_t width, height;
  } sizes[23] = {
      {1120, 746},  {1872, 1080}, {1024, 680}, {1560, 884},  {944, 632},  {928, 616},
      {1576, 1048}, {1576, 632},  {720, 480},  {1056, 704},  {1720, 974}, {1280, 580},
      {640, 480},   {1024, 680},  {1056, 756}, {1728, 972},  {1680, 945}, {1280, 560},
      {1152, 768},  {1904, 1270}, {1920, 1080}, {1920, 540}, {960, 540},
  };
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(known_sizes[i].width, sizes[i].width) << "size row " << i;
    EXPECT_EQ(known_sizes[i].height, sizes[i].height) << "size row " << i;
  }
}

}  // namespace
