// The thumbnail decode against the full decode scaled down: the geometry
// the size gives, the size it scales to, the colours, the rows it reads
// and what it refuses.
#include "core/thumbnail/thumbnail_decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/format/layout.h"
#include "support/band_picture.h"
#include "support/geometry.h"
#include "support/input_files.h"
#include "support/param_names.h"
#include "support/picture_like.h"

using namespace rawyuv;

namespace {

using rawyuv_test::box_scaled;
using rawyuv_test::distance;
using rawyuv_test::geometry;
using rawyuv_test::MemoryInput;
using rawyuv_test::operator<<;
using rawyuv_test::param_name;
using rawyuv_test::picture_like_file;
using rawyuv_test::reference_picture;
using rawyuv_test::TempFiles;

TEST(ThumbnailSize, ScalesTheLongerSideToTheSizeAndNeverUp) {
  struct Case {
    int64_t w, h;
    int32_t longest, tw, th;
  };
  for (const Case &c : std::vector<Case>{{9520, 6350, 256, 256, 171},
                                         {6350, 9520, 256, 171, 256},
                                         {3840, 2160, 128, 128, 72},
                                         {1920, 1080, 1920, 1920, 1080},
                                         {100, 50, 256, 100, 50},
                                         {100000, 3, 256, 256, 1}}) {
    const ThumbnailSize s = thumbnail_size(c.w, c.h, c.longest);
    EXPECT_EQ(s.width, c.tw) << c.w << " x " << c.h << " at " << c.longest;
    EXPECT_EQ(s.height, c.th) << c.w << " x " << c.h << " at " << c.longest;
  }
}

TEST(ThumbnailRows, ReadsEveryRowOfSmallBoxesAndTwoPairsOfNeighboursInLargerOnes) {
  EXPECT_EQ(rows_sampled(10, 11), (std::vector<int64_t>{10}));
  EXPECT_EQ(rows_sampled(10, 14), (std::vector<int64_t>{10, 11, 12, 13}));
  EXPECT_EQ(rows_sampled(0, 5), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(rows_sampled(100, 137), (std::vector<int64_t>{109, 110, 127, 128}));
}

// Geometries the size guess gives, by the tables and by the shape rule.
struct PictureCase {
  const char *name;
  Geometry geometry;
  ByteOrder order;
  int32_t longest;
  int32_t width, height;  // the thumbnail's
};

class ThumbnailPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(ThumbnailPicture, LooksLikeTheFullDecodeScaledDownAndGivesTheWholeSize) {
  const PictureCase &c = GetParam();
  const std::vector<uint8_t> file = picture_like_file(c.geometry, c.order);
  const MemoryInput input(file);

  const Thumbnail t = decode_thumbnail(input, c.longest, c.order);
  ASSERT_EQ(t.status, ThumbnailStatus::DONE);
  EXPECT_EQ(t.geometry, c.geometry);
  ASSERT_EQ(t.width, c.width);
  ASSERT_EQ(t.height, c.height);
  // Bands of rows on threads give the same pixels from the same reads.
  const Thumbnail banded = decode_thumbnail(input, c.longest, c.order, 5);
  ASSERT_EQ(banded.status, ThumbnailStatus::DONE);
  EXPECT_TRUE(banded.rgb == t.rgb) << "the pixels differ on 5 threads";
  EXPECT_EQ(banded.bytes_read, t.bytes_read);

  const int64_t W = picture_width(c.geometry), H = picture_height(c.geometry);
  const std::vector<uint8_t> expected =
      box_scaled(reference_picture(file, c.geometry, c.order), W, H, t.width, t.height);
  const rawyuv_test::PictureDistance d = distance(t.rgb, expected);
  // The noise of a few sampled rows against all rows of a box; a wrong
  // sub-image, byte order or chroma is tens of levels off.
  EXPECT_LT(d.mean, 1.5) << c.name;
  EXPECT_LE(d.max, 10) << c.name;

  // Only the sampled rows, at most ROWS_PER_BOX a thumbnail row.
  EXPECT_LE(t.bytes_read, int64_t{ROWS_PER_BOX} * t.height * W * 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, ThumbnailPicture,
    testing::Values(
        PictureCase{"single 1920x1080", geometry(1920, 1080, 1, 1), ByteOrder::UYVY, 256, 256, 144},
        PictureCase{"HiRes 2x2 of 1024x680", geometry(1024, 680, 2, 2), ByteOrder::UYVY, 128, 128,
                    85},
        PictureCase{"HiRes 3x2 of 1872x1080, YUYV", geometry(1872, 1080, 3, 2), ByteOrder::YUYV,
                    256, 256, 98},
        PictureCase{"4:3 shape 1600x1200", geometry(1600, 1200, 1, 1), ByteOrder::UYVY, 256, 256,
                    192},
        PictureCase{"16:9 shape smaller than the thumbnail", geometry(48, 27, 1, 1),
                    ByteOrder::UYVY, 256, 48, 27}),
    param_name<PictureCase>);

// Rows alternately black and white, as interlaced fields may give: every
// box holds as many of each, so the thumbnail is an even grey, not stripes.
TEST(ThumbnailAveraging, AlternatingRowsAverageToAnEvenGrey) {
  const Geometry g = geometry(1920, 1080, 1, 1);
  const std::vector<uint8_t> file =
      rawyuv_test::raw_file_of(g, ByteOrder::UYVY, [](int64_t, int64_t y, uint8_t *rgb) {
        rgb[0] = rgb[1] = rgb[2] = y % 2 == 0 ? 0 : 255;
      });
  const Thumbnail t = decode_thumbnail(MemoryInput(file), 256, ByteOrder::UYVY);
  ASSERT_EQ(t.status, ThumbnailStatus::DONE);
  for (size_t i = 0; i < t.rgb.size(); ++i)
    ASSERT_NEAR(t.rgb[i], 128, 1) << "byte " << i;
}

// A sparse file of the largest 16:9 size a guess takes, 2 GiB of holes:
// a thumbnail reads its sampled rows and nothing else.
TEST(ThumbnailFile, ASparseFileOfTwoGigabytesCostsOnlyItsSampledRows) {
  TempFiles files;
  const Geometry g = geometry(43680, 24570, 1, 1);
  const std::string path = files.path("sparse.422");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, picture_bytes(g)), 0);
  close(fd);

  const Thumbnail t = decode_thumbnail(InputFile::open(path.c_str()), 256, ByteOrder::UYVY);
  ASSERT_EQ(t.status, ThumbnailStatus::DONE);
  EXPECT_EQ(t.geometry, g);
  EXPECT_EQ(t.width, 256);
  EXPECT_EQ(t.height, 144);
  EXPECT_EQ(t.bytes_read, int64_t{ROWS_PER_BOX} * 144 * stored_row_bytes(g.width));
  for (size_t i = 0; i < t.rgb.size(); ++i)
    ASSERT_EQ(t.rgb[i], 0) << "holes read as zero bytes: black";

  // A byte more than 32 bits count: no camera's, nothing guessed, nothing read.
  ASSERT_EQ(truncate(path.c_str(), int64_t{3} << 30), 0);
  const Thumbnail beyond = decode_thumbnail(InputFile::open(path.c_str()), 256, ByteOrder::UYVY);
  EXPECT_EQ(beyond.status, ThumbnailStatus::NO_GEOMETRY);
  EXPECT_EQ(beyond.bytes_read, 0);
}

TEST(ThumbnailFile, GivesNoThumbnailWhereTheSizeFitsNoGeometryOrTheFileFails) {
  struct Case {
    const char *name;
    int64_t claimed_size;
    size_t bytes;
    int32_t longest;
    ThumbnailStatus status;
    const char *message;
  };
  // 4,147,200 bytes are a 1920 x 1080 picture; a claimed size beyond the
  // bytes there are is a file that shrank after it was opened.
  const std::vector<Case> cases = {
      {"odd size", 1001, 1001, 256, ThumbnailStatus::NO_GEOMETRY,
       "Could not make a thumbnail of 'x.422': its size of 1,001 bytes fits no known picture "
       "geometry"},
      {"no known geometry", 4802, 4802, 256, ThumbnailStatus::NO_GEOMETRY,
       "Could not make a thumbnail of 'x.422': its size of 4,802 bytes fits no known picture "
       "geometry"},
      {"shrank", 4147200, 2000000, 256, ThumbnailStatus::READ_FAILED,
       "Could not read 'x.422': the file ended before the picture"},
      {"size 0", 4147200, 4147200, 0, ThumbnailStatus::BAD_SIZE,
       "Could not make a thumbnail of 'x.422': the size 0 is not 1 to 4096"},
      {"size too large", 4147200, 4147200, 4097, ThumbnailStatus::BAD_SIZE,
       "Could not make a thumbnail of 'x.422': the size 4097 is not 1 to 4096"},
  };
  for (const Case &c : cases) {
    const MemoryInput input(c.claimed_size, std::vector<uint8_t>(c.bytes, 0x10));
    for (const int threads : {1, 4}) {
      const Thumbnail t = decode_thumbnail(input, c.longest, ByteOrder::UYVY, threads);
      EXPECT_EQ(t.status, c.status) << c.name << " on " << threads;
      EXPECT_TRUE(t.rgb.empty()) << c.name << " on " << threads;
      EXPECT_EQ(thumbnail_failure(t, c.longest, c.claimed_size, "x.422").message, c.message)
          << c.name << " on " << threads;
    }
  }
  // No open regular file (a FIFO, a folder): nothing read.
  EXPECT_EQ(decode_thumbnail(InputFile(), 256, ByteOrder::UYVY).status,
            ThumbnailStatus::NOT_REGULAR);
}

}  // namespace
