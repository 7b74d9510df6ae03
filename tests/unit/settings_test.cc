#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "plugin/settings.h"

namespace {

struct Offsets {
  int32_t y, u, v;
};

Offsets offsets_of(const RawYuvContext &ctx) {
  return Offsets{ctx.y_offset, ctx.u_offset, ctx.v_offset};
}

void expect_offsets(const RawYuvContext &ctx, Offsets want, const char *what) {
  SCOPED_TRACE(what);
  const Offsets got = offsets_of(ctx);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.u, want.u);
  EXPECT_EQ(got.v, want.v);
}

constexpr Offsets kUyvy{1, 0, 2};
constexpr Offsets kYuyv{0, 1, 3};

RawYuvContext context_with_garbage_offsets(RawYuvVals *vals) {
  RawYuvContext ctx{};
  ctx.vals = vals;
  ctx.y_offset = 77;
  ctx.u_offset = 77;
  ctx.v_offset = 77;
  return ctx;
}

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

TEST(SelectByteOrder, RawTypeOneIsYuyvEveryOtherValueIsUyvy) {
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
    RawYuvContext ctx = context_with_garbage_offsets(nullptr);
    select_byte_order(&ctx, &vals);
    expect_offsets(ctx, c.want, ("raw_type " + std::to_string(c.raw_type)).c_str());
  }
}

TEST(SelectByteOrder, NullRecordFallsBackToTheContextsOwnRecord) {
  RawYuvVals own = fresh_vals(1);
  own.raw_type = RAW_TYPE_YUYV;
  RawYuvContext ctx = context_with_garbage_offsets(&own);
  select_byte_order(&ctx, nullptr);
  expect_offsets(ctx, kYuyv, "context record YUYV");
}

TEST(SelectByteOrder, RecordPassedWinsOverTheContextsRecord) {
  RawYuvVals own = fresh_vals(1);
  own.raw_type = RAW_TYPE_UYVY;
  RawYuvVals passed = fresh_vals(1);
  passed.raw_type = RAW_TYPE_YUYV;
  RawYuvContext ctx = context_with_garbage_offsets(&own);
  select_byte_order(&ctx, &passed);
  expect_offsets(ctx, kYuyv, "passed YUYV over own UYVY");

  own.raw_type = RAW_TYPE_YUYV;
  passed.raw_type = RAW_TYPE_UYVY;
  select_byte_order(&ctx, &passed);
  expect_offsets(ctx, kUyvy, "passed UYVY over own YUYV");
}

TEST(SelectByteOrder, NoRecordAtAllGivesUyvyAndTouchesNothingElse) {
  RawYuvContext ctx = context_with_garbage_offsets(nullptr);
  ctx.file_size = 1234;
  ctx.interactive = 1;
  ctx.preview_active = 1;
  ctx.preview_timer = 42;
  select_byte_order(&ctx, nullptr);
  expect_offsets(ctx, kUyvy, "no record");
  EXPECT_EQ(ctx.vals, nullptr);
  EXPECT_EQ(ctx.file_size, 1234);
  EXPECT_EQ(ctx.interactive, 1);
  EXPECT_EQ(ctx.preview_active, 1);
  EXPECT_EQ(ctx.preview_timer, 42);
  EXPECT_EQ(ctx.fp, nullptr);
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
    int64_t in;
    int32_t want;
  } cases[] = {
      {std::numeric_limits<int64_t>::min(), 1}, {-5, 1}, {0, 1}, {1, 1}, {4, 4},
      {32, 32}, {33, 32}, {99, 32}, {int64_t{1} << 40, 32},
  };
  for (const auto &c : cases)
    EXPECT_EQ(clamp_processors(c.in), c.want) << "count " << c.in;
}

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
TEST(GuessVals, AKnownSizeReplacesTheGeometryAndKeepsTheRest) {
  const RawYuvVals stored{1, 4, 10, 4, 3, 1, RAW_TYPE_YUYV};
  RawYuvVals guessed{};
  ASSERT_TRUE(guess_vals(stored, 2457600, &guessed));
  EXPECT_EQ(guessed.valid, 1);
  EXPECT_EQ(guessed.num_processors, 4);
  EXPECT_EQ(guessed.width, 640);
  EXPECT_EQ(guessed.height, 480);
  EXPECT_EQ(guessed.subimages_x, 2);
  EXPECT_EQ(guessed.subimages_y, 2);
  EXPECT_EQ(guessed.raw_type, RAW_TYPE_YUYV);

  // In place, and a count that fits nothing leaves the record alone.
  RawYuvVals vals = stored;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(guess_vals(vals, 80, &vals));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(vals.width, 10);
  EXPECT_EQ(vals.height, 4);
  EXPECT_EQ(vals.subimages_x, 3);
  EXPECT_EQ(vals.subimages_y, 1);
  ASSERT_TRUE(guess_vals(vals, 2457600, &vals));
  EXPECT_EQ(vals.width, 640);
  EXPECT_EQ(vals.subimages_y, 2);
}

}  // namespace
