/*
 * Checks how the plug-in's settings record, RawYuvVals, turns into the core's Geometry, ByteOrder
 * and LoadSettings and back, and how its fields are brought into range. Records written in braces
 * list valid, processor count, width, height, sub-images across, sub-images down and raw type, in
 * that order. The table tests run one conversion or clamp per case, and the last test chains
 * geometry_of, settle_geometry and set_geometry on one record.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/format/layout.h"
#include "gimp2/settings.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

// Byte positions within a stored pair of pixels, which takes four bytes; y is the place of the
// first pixel's Y.
struct Offsets {
  int32_t y, u, v;
};

// Compares where the samples lie, so a byte order is judged by its effect on the stored bytes; the
// trace names the failing case.
void expect_offsets(ByteOrder order, Offsets want, const char *what) {
  SCOPED_TRACE(what);
  const PairOffsets got = pair_offsets(order);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.u, want.u);
  EXPECT_EQ(got.v, want.v);
}

// UYVY stores U, Y, V, Y at bytes 0 to 3, hence Y at 1; YUYV stores Y, U, Y, V, hence V at 3.
constexpr Offsets kUyvy{1, 0, 2};
constexpr Offsets kYuyv{0, 1, 3};

TEST(FreshVals, StartsWithNoGeometryAndASingleUyvyPicture) {
  const RawYuvVals v = fresh_vals(6);
  EXPECT_EQ(v.valid, 0);
  EXPECT_EQ(v.num_processors, 6);
  EXPECT_EQ(v.width, 0);
  EXPECT_EQ(v.height, 0);
  EXPECT_EQ(v.subimages_x, 1);
  EXPECT_EQ(v.subimages_y, 1);
  EXPECT_EQ(v.raw_type, RAW_TYPE_UYVY);
}

// sanitize_vals leaves raw_type as it is, so byte_order_of has to give an order for any stored
// number, negative ones included.
TEST(ByteOrderOf, RawTypeOneIsYuyvEveryOtherValueIsUyvy) {
  const struct {
    int32_t raw_type;
    Offsets want;
  } cases[] = {
      {0, kUyvy}, {1, kYuyv}, {2, kUyvy}, {-1, kUyvy},
      {std::numeric_limits<int32_t>::max(), kUyvy},
  };
  for (const auto &c : cases) {
    RawYuvVals vals = fresh_vals(1);
    vals.raw_type = c.raw_type;
    expect_offsets(byte_order_of(vals), c.want,
                   ("raw_type " + std::to_string(c.raw_type)).c_str());
  }
}

// The record's fields are the core's values, in the record's order.
TEST(RecordValues, GeometryAndSettingsComeFromTheFieldsAndGoBack) {
  // Width differs from height and the two matrix counts differ, so swapped fields would show.
  RawYuvVals vals{1, 6, 640, 480, 2, 3, RAW_TYPE_YUYV};
  EXPECT_EQ(geometry_of(vals), (Geometry{640, 480, 2, 3}));
  const LoadSettings settings = load_settings_of(vals);
  EXPECT_EQ(settings.geometry, (Geometry{640, 480, 2, 3}));
  EXPECT_EQ(settings.order, ByteOrder::YUYV);
  EXPECT_EQ(settings.processors, 6);

  // A Geometry carries neither processors nor byte order, so those two fields must survive the
  // write.
  set_geometry(&vals, Geometry{10, 4, 5, 1});
  EXPECT_EQ(vals.valid, 1);
  EXPECT_EQ(vals.num_processors, 6);
  EXPECT_EQ(vals.width, 10);
  EXPECT_EQ(vals.height, 4);
  EXPECT_EQ(vals.subimages_x, 5);
  EXPECT_EQ(vals.subimages_y, 1);
  EXPECT_EQ(vals.raw_type, RAW_TYPE_YUYV);
}

TEST(ClampSubimages, KeepsOneToFive) {
  const struct {
    int32_t in, want;
  } cases[] = {
      {std::numeric_limits<int32_t>::min(), 1}, {-1, 1}, {0, 1}, {1, 1}, {3, 3},
      {5, 5}, {6, 5}, {100, 5}, {std::numeric_limits<int32_t>::max(), 5},
  };
  for (const auto &c : cases)
    EXPECT_EQ(clamp_subimages(c.in), c.want) << "count " << c.in;
}

TEST(ClampProcessors, KeepsOneToThirtyTwo) {
  const struct {
    // The input is wider than the result: 2^40 has 32 zero low bits, so narrowing it before the
    // clamp would give 0 and then 1, not 32.
    int64_t in;
    int32_t want;
  } cases[] = {
      {std::numeric_limits<int64_t>::min(), 1}, {-5, 1}, {0, 1}, {1, 1}, {4, 4},
      {32, 32}, {33, 32}, {99, 32}, {int64_t{1} << 40, 32},
  };
  for (const auto &c : cases)
    EXPECT_EQ(clamp_processors(c.in), c.want) << "count " << c.in;
}

// A negative side becomes 0 without touching the other side, and sides have no upper limit here;
// only the counts are clamped at both ends.
TEST(SanitizeVals, BringsEveryFieldIntoRangeAndSaysWhetherItChangedOne) {
  constexpr int32_t kHuge = std::numeric_limits<int32_t>::max();
  const struct {
    const char *what;
    RawYuvVals in;
    RawYuvVals want;
    bool changed;
  } cases[] = {
      {"in range", {1, 4, 640, 480, 2, 3, 1}, {1, 4, 640, 480, 2, 3, 1}, false},
      {"no geometry yet", {0, 1, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 1, 1, 0}, false},
      {"negative width", {1, 4, -640, 480, 1, 1, 0}, {1, 4, 0, 480, 1, 1, 0}, true},
      {"negative height", {1, 4, 640, -1, 1, 1, 0}, {1, 4, 640, 0, 1, 1, 0}, true},
      {"huge sides stay", {1, 4, kHuge, kHuge, 1, 1, 0}, {1, 4, kHuge, kHuge, 1, 1, 0}, false},
      {"sub-images 0", {1, 4, 640, 480, 0, 0, 0}, {1, 4, 640, 480, 1, 1, 0}, true},
      {"sub-images 100", {1, 4, 640, 480, 100, 100, 0}, {1, 4, 640, 480, 5, 5, 0}, true},
      {"only sub-images y", {1, 4, 640, 480, 2, 100, 0}, {1, 4, 640, 480, 2, 5, 0}, true},
      {"processors 0", {1, 0, 640, 480, 1, 1, 0}, {1, 1, 640, 480, 1, 1, 0}, true},
      {"processors 99", {1, 99, 640, 480, 1, 1, 0}, {1, 32, 640, 480, 1, 1, 0}, true},
      {"raw_type and valid untouched", {7, 2, 8, 8, 1, 1, 9}, {7, 2, 8, 8, 1, 1, 9}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    RawYuvVals v = c.in;
    // The fields are compared even where no change is expected, so a false result cannot hide an
    // altered field.
    EXPECT_EQ(sanitize_vals(&v), c.changed);
    EXPECT_EQ(v.valid, c.want.valid);
    EXPECT_EQ(v.num_processors, c.want.num_processors);
    EXPECT_EQ(v.width, c.want.width);
    EXPECT_EQ(v.height, c.want.height);
    EXPECT_EQ(v.subimages_x, c.want.subimages_x);
    EXPECT_EQ(v.subimages_y, c.want.subimages_y);
    EXPECT_EQ(v.raw_type, c.want.raw_type);
  }
}

// 2 x 2 sub-images of 640 x 480 are 2457600 bytes; 80 bytes fit nothing.
// The load path settles the stored record's geometry by the size rule and
// writes it back into the record.
TEST(SettleVals, AKnownSizeReplacesTheGeometryAndKeepsTheRest) {
  // The stored 3 x 1 sub-images of 10 x 4 need 240 bytes, which neither file size below matches,
  // so 640 x 480 can only come from the guess.
  const RawYuvVals stored{1, 4, 10, 4, 3, 1, RAW_TYPE_YUYV};
  RawYuvVals guessed = stored;
  set_geometry(&guessed,
               settle_geometry(geometry_of(stored), 2457600, SizeRule::GUESS_WINS).geometry);
  EXPECT_EQ(guessed.valid, 1);
  EXPECT_EQ(guessed.num_processors, 4);
  EXPECT_EQ(guessed.width, 640);
  EXPECT_EQ(guessed.height, 480);
  EXPECT_EQ(guessed.subimages_x, 2);
  EXPECT_EQ(guessed.subimages_y, 2);
  EXPECT_EQ(guessed.raw_type, RAW_TYPE_YUYV);

  // A count that fits nothing leaves the record alone.
  RawYuvVals vals = stored;
  const SettledGeometry none = settle_geometry(geometry_of(vals), 80, SizeRule::GUESS_WINS);
  // A guess was made and missed, which differs from no guess at all; the assertion also guards the
  // dereference on the next line.
  ASSERT_TRUE(none.guess.has_value());
  EXPECT_FALSE(none.guess->found());
  set_geometry(&vals, none.geometry);
  EXPECT_EQ(vals.width, 10);
  EXPECT_EQ(vals.height, 4);
  EXPECT_EQ(vals.subimages_x, 3);
  EXPECT_EQ(vals.subimages_y, 1);
  // The record that just went through a miss still takes the geometry of a known size.
  set_geometry(&vals, settle_geometry(geometry_of(vals), 2457600, SizeRule::GUESS_WINS).geometry);
  EXPECT_EQ(vals.width, 640);
  EXPECT_EQ(vals.subimages_y, 2);
}

}  // namespace
