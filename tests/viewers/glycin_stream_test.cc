// glycin's loader without glycin: the frame made from a stream of unknown
// length against the picture the plug-in's conversion gives row by row,
// over the geometries the size guess gives, and the refusals.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/format/geometry_guess.h"
#include "viewers/glycin/picture_order.h"
#include "viewers/glycin/stream_picture.h"
#include "support/band_picture.h"

using namespace rawyuv;
using namespace rawyuv::viewers;
using rawyuv_test::reference_picture;

namespace {

// Bytes in memory, handed out in pieces of changing size as a socket does.
class MemoryStream : public ByteStream {
 public:
  // With the default of 0 no read ever fails; any other value is the errno that reads report from
  // the middle of the bytes on.
  explicit MemoryStream(std::vector<uint8_t> bytes, int fail_with = 0)
      : bytes_(std::move(bytes)), fail_with_(fail_with) {}
  int64_t read_some(void *buffer, size_t bytes) override {
    ++reads_;
    // Checked before the copy, so the piece that crosses the half is still delivered whole. The
    // position does not move on a failure, so every later read fails the same way.
    if (fail_with_ != 0 && at_ >= bytes_.size() / 2) {
      errno = fail_with_;
      return -1;
    }
    // The cap runs from 1,000 to 96,028 bytes (1000 + 7919 * 12) and starts at 8,919, as the read
    // is already counted. Once all bytes are out the middle term is 0, and the 0 returned marks
    // the end of the stream.
    const size_t n = std::min({bytes, bytes_.size() - at_, size_t(1000 + 7919 * (reads_ % 13))});
    // An empty vector may give a null data(), which memcpy must not be handed even for 0 bytes.
    if (n > 0)
      std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return int64_t(n);
  }
  size_t delivered() const { return at_; }

 private:
  std::vector<uint8_t> bytes_;
  int fail_with_;
  size_t at_ = 0;
  int reads_ = 0;
};

// A linear congruential generator with a fixed seed gives the same bytes in every run, so a test
// can make its input twice and compare. The state wraps at 32 bits by unsigned arithmetic; bits 23
// to 30 are taken because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> stored_bytes(int64_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  uint32_t state = 12345;
  for (uint8_t &b : bytes) {
    state = state * 1103515245u + 12345u;
    b = uint8_t(state >> 23);
  }
  return bytes;
}

// Takes the length from the descriptor itself, so that callers can check it against the frame
// size. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> frame_bytes(const StreamPicture &picture) {
  struct stat st;
  EXPECT_EQ(fstat(picture.frame.get(), &st), 0);
  std::vector<uint8_t> bytes(size_t(st.st_size));
  EXPECT_EQ(pread(picture.frame.get(), bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  return bytes;
}

struct GeometryCase {
  const char *name;
  Geometry geometry;  // what the size guess gives for its bytes
};

class StreamFrame : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(StreamFrame, IsThePluginsPictureInASealableMemfd) {
  const Geometry &g = GetParam().geometry;
  const std::vector<uint8_t> file = stored_bytes(picture_bytes(g));
  // A precondition of the case: the reader is given no geometry, so a table entry the guess
  // resolves differently would make the comparisons below meaningless.
  ASSERT_EQ(guess_geometry(int64_t(file.size())).geometry, g) << "the table's geometry";
  MemoryStream stream(file);
  const StreamPicture picture = read_stream_picture(stream, ByteOrder::UYVY, INT64_MAX);
  ASSERT_EQ(picture.status, StreamStatus::DONE) << stream_failure(picture);
  EXPECT_EQ(picture.geometry(), g);
  EXPECT_EQ(picture.stream_bytes, int64_t(file.size()));
  // F_SEAL_SEAL goes in the same call as the others, since no seal can be added after it. The call
  // also fails unless the memfd was created to allow sealing.
  const std::vector<uint8_t> frame = frame_bytes(picture);
  ASSERT_EQ(frame.size(), size_t(rgb_frame_bytes(g))) << "the memfd holds exactly the frame";
  EXPECT_TRUE(frame == reference_picture(file, g, ByteOrder::UYVY))
      << "pixels differ from the plug-in's";
  // glycin seals the frame against writes, which fails while a writable
  // mapping of it remains.
  EXPECT_EQ(fcntl(picture.frame.get(), F_ADD_SEALS,
                  F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0)
      << std::strerror(errno);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, StreamFrame,
    ::testing::Values(GeometryCase{"single_640x480", {640, 480, 1, 1}},
                      GeometryCase{"matrix_1x2_of_1024x680", {1024, 680, 1, 2}},
                      GeometryCase{"matrix_3x2_of_640x480", {640, 480, 3, 2}},
                      GeometryCase{"matrix_5x5_of_640x480", {640, 480, 5, 5}},
                      GeometryCase{"shape_4x3_of_64x48", {64, 48, 1, 1}},
                      GeometryCase{"shape_16x9_of_160x90", {160, 90, 1, 1}},
                      GeometryCase{"shape_4x3_of_4x3", {4, 3, 1, 1}}),
    [](const ::testing::TestParamInfo<GeometryCase> &info) { return info.param.name; });

// The stream is converted pair by pair, which is its rows' conversion only
// when every geometry the guess gives has an even width.
TEST(StreamPairs, EveryGuessedGeometryHasAnEvenWidth) {
  for (const Geometry &size : known_sizes)
    EXPECT_EQ(size.width % 2, 0) << size.width << " x " << size.height;
  // Odd counts are skipped, as a pixel takes two bytes; 4 bytes are a single pair.
  for (int64_t bytes = 4; bytes <= 4000000; bytes += 2) {
    const GeometryGuess guess = guess_geometry(bytes);
    if (guess.found()) {
      ASSERT_EQ(guess.geometry.width % 2, 0) << bytes << " bytes";
    }
  }
}

// A frame of stored rows in file order goes into picture order for every
// matrix, and stays for a single column.
TEST(StoredRowsToPictureOrder, MovesEverySubImageRowToItsPlace) {
  for (const Geometry g : {Geometry{3, 2, 2, 2}, Geometry{2, 5, 3, 1}, Geometry{4, 3, 5, 5},
                           Geometry{6, 2, 1, 3}}) {
    // Counts rows of one sub-image's width, not rows of the whole picture: 3 x 2 in 2 x 2 has 8 of
    // them, 9 RGB bytes each.
    const int64_t rows = int64_t{g.down} * g.across * g.height;
    std::vector<uint8_t> rgb(size_t(rows * g.width * 3));
    // The largest case has 5 * 5 * 3 = 75 rows, below 251, so no two rows share a mark.
    for (int64_t i = 0; i < rows; ++i)  // each stored row marked with its index
      std::memset(&rgb[size_t(i * g.width * 3)], int(i % 251), size_t(g.width) * 3);
    ASSERT_TRUE(stored_rows_to_picture_order(rgb.data(), g));
    for (int32_t y = 0; y < g.height * g.down; ++y)
      for (int32_t tx = 0; tx < g.across; ++tx) {
        // Inverts the file order, in which each sub-image is stored whole before the next. For 3 x
        // 2 in 2 x 2, y = 3 and tx = 1 give sub-image 1 * 2 + 1 = 3 and stored row 3 * 2 + 1 = 7,
        // expected at byte (3 * 2 + 1) * 3 * 3 = 63.
        const int64_t stored = (int64_t{y / g.height} * g.across + tx) * g.height + y % g.height;
        const size_t at = size_t((int64_t{y} * g.across + tx) * g.width * 3);
        EXPECT_EQ(rgb[at], uint8_t(stored % 251))
            << g.width << "x" << g.height << " in " << g.across << "x" << g.down << ": row " << y
            << " column " << tx;
      }
  }
}

struct RefusalCase {
  const char *name;
  int64_t bytes;
  StreamStatus status;
  const char *message;
};

class StreamRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StreamRefusal, NamesWhyAndGivesNoFrame) {
  const RefusalCase &c = GetParam();
  MemoryStream stream(stored_bytes(c.bytes));
  const StreamPicture picture = read_stream_picture(stream, ByteOrder::UYVY, INT64_MAX);
  EXPECT_EQ(picture.status, c.status);
  EXPECT_EQ(stream_failure(picture), c.message);
  // A negative descriptor stands for no frame, so a refusal must not leave a partly filled one
  // behind.
  EXPECT_LT(picture.frame.get(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StreamRefusal,
    ::testing::Values(
        RefusalCase{"empty", 0, StreamStatus::NO_GEOMETRY,
                    "Not a raw YUV 4:2:2 picture: 0 bytes cannot be a whole picture"},
        RefusalCase{"odd", 1000001, StreamStatus::NO_GEOMETRY,
                    "Not a raw YUV 4:2:2 picture: 1,000,001 bytes cannot be a whole picture"},
        RefusalCase{"no_fit", 4800, StreamStatus::NO_GEOMETRY,
                    "Not a raw YUV 4:2:2 picture: 4,800 bytes fit no known picture geometry"},
        RefusalCase{"one_pair_short_of_640x480", 614396, StreamStatus::NO_GEOMETRY,
                    "Not a raw YUV 4:2:2 picture: 614,396 bytes fit no known picture geometry"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

// The one extra byte tells a stream that ends exactly at the limit from one that goes on. The
// count delivered shows that no more than that was asked of the stream.
TEST(StreamPictureLimits, StopsOneBytePastTheLongestPicture) {
  MemoryStream stream(stored_bytes(300000));
  const StreamPicture picture = read_stream_picture(stream, ByteOrder::UYVY, INT64_MAX, 100000);
  EXPECT_EQ(picture.status, StreamStatus::TOO_LONG);
  EXPECT_EQ(stream.delivered(), 100001u);
  EXPECT_EQ(picture.stream_bytes, 100001);
}

// A frame past the memory the loader may use is refused as soon as the
// stream shows it, not once the memory is gone.
TEST(StreamPictureLimits, StopsWhereTheFrameWouldPassTheBudget) {
  MemoryStream stream(stored_bytes(640 * 480 * 2));
  // Two stream bytes become three RGB bytes, so 300,000 bytes of frame are used up by 200,000 of
  // the stream. The bound below allows one largest piece more, 296,028 in all, still well short of
  // the 614,400 bytes on offer.
  const StreamPicture picture = read_stream_picture(stream, ByteOrder::UYVY, 300000);
  EXPECT_EQ(picture.status, StreamStatus::OVER_BUDGET);
  EXPECT_LE(picture.stream_bytes, 200000 + 1000 + 7919 * 12);
  EXPECT_EQ(stream_failure(picture),
            "Not enough memory: the picture's frame would pass the 300,000 bytes this loader "
            "may use");
  EXPECT_LT(picture.frame.get(), 0);
  // A budget of exactly the frame's 921,600 bytes is enough: the limit is inclusive.
  MemoryStream whole(stored_bytes(640 * 480 * 2));
  EXPECT_EQ(read_stream_picture(whole, ByteOrder::UYVY, 640 * 480 * 3).status, StreamStatus::DONE);
}

TEST(StreamPictureLimits, AFailedReadIsNoPicture) {
  // 614,400 bytes are a whole 640 x 480 picture, so only the read error, from byte 307,200 on, can
  // cause the refusal.
  MemoryStream stream(stored_bytes(614400), EIO);
  const StreamPicture picture = read_stream_picture(stream, ByteOrder::UYVY, INT64_MAX);
  EXPECT_EQ(picture.status, StreamStatus::READ_FAILED);
  EXPECT_EQ(picture.error_number, EIO);
  EXPECT_EQ(stream_failure(picture), std::string("Could not read the picture: ") + std::strerror(EIO));
  EXPECT_LT(picture.frame.get(), 0);
}

// A descriptor that gives its bytes in pieces and would block in between.
TEST(DescriptorStreamTest, ReadsANonBlockingPipeToItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  const std::vector<uint8_t> file = stored_bytes(64 * 48 * 2);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    const int flags = fcntl(fds[1], F_GETFL);
    // The child's writes should block rather than fail on a full pipe. The flag belongs to each
    // end separately, so the parent's read end stays non-blocking.
    fcntl(fds[1], F_SETFL, flags & ~O_NONBLOCK);
    for (size_t at = 0; at < file.size(); at += 1000) {
      // The pause lets the reader drain the pipe and meet EAGAIN between pieces, which it must not
      // take for the end.
      usleep(2000);
      if (write(fds[1], file.data() + at, std::min<size_t>(1000, file.size() - at)) < 0)
        _exit(1);
    }
    // Leaves without running the exit handlers or flushing the output buffers copied from the test
    // process.
    _exit(0);
  }
  // The read end reports its end only when no write end is open, so the parent's copy must go
  // before reading starts.
  close(fds[1]);
  DescriptorStream stream(fds[0]);
  const StreamPicture picture = read_stream_picture(stream, ByteOrder::UYVY, INT64_MAX);
  close(fds[0]);
  int status = 0;
  // Reaps the child before the assertion below, which may return early.
  waitpid(child, &status, 0);
  ASSERT_EQ(picture.status, StreamStatus::DONE) << stream_failure(picture);
  EXPECT_TRUE(frame_bytes(picture) ==
              reference_picture(file, picture.geometry(), ByteOrder::UYVY));
}

}  // namespace
