// What the viewers' loaders share: a stream's bytes turned into RGB in
// their own memory give the decoders' pixels over a table of geometries
// (matrices, odd widths, a single row), in any pieces; the stream's size
// alone decides, and one that fits nothing is an error; only a regular
// file is read by its descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/format/geometry.h"
#include "support/input_files.h"
#include "viewers/common/descriptor_input.h"
#include "viewers/common/stream_picture.h"
#include "viewers/common/viewer_picture.h"

using namespace rawyuv;
using namespace rawyuv::viewers;

namespace {

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t &b : bytes)
    b = uint8_t(generator());
  return bytes;
}

// The decoders' picture of `g` from the bytes, rows back to back.
std::vector<uint8_t> decoded(const std::vector<uint8_t> &bytes, const Geometry &g,
                             int32_t processors) {
  rawyuv_test::MemoryInput input(bytes);
  std::vector<uint8_t> rgb(size_t(picture_width(g) * picture_height(g) * 3));
  EXPECT_EQ(decode_whole_picture(input, g, rgb.data(), picture_width(g) * 3, processors), "");
  return rgb;
}

TEST(RawToRgbInPlace, GivesTheDecodersPixels) {
  const Geometry table[] = {
      {8, 6, 1, 1}, {7, 5, 1, 1}, {5, 3, 2, 2}, {4, 4, 3, 3}, {3, 7, 5, 4},
      {6, 1, 1, 1}, {9, 2, 4, 1}, {2, 9, 1, 5}, {1, 1, 5, 5}, {640, 3, 2, 3},
  };
  uint32_t seed = 1;
  for (const Geometry &g : table) {
    const std::vector<uint8_t> bytes = random_bytes(size_t(picture_bytes(g)), seed++);
    std::vector<uint8_t> memory(size_t(picture_width(g) * picture_height(g) * 3));
    std::copy(bytes.begin(), bytes.end(), memory.begin());
    raw_to_rgb_in_place(memory.data(), g, ByteOrder::UYVY);
    EXPECT_EQ(memory, decoded(bytes, g, 1))
        << g.width << " x " << g.height << " in " << g.across << " x " << g.down;
  }
}

TEST(StreamPicture, GivesTheGuessedGeometrysPixelsInAnyPieces) {
  // 640 x 480 in 2 x 2 (a known size in a matrix), and a 4:3 shape.
  const Geometry table[] = {{640, 480, 2, 2}, {400, 300, 1, 1}};
  for (const Geometry &g : table) {
    const std::vector<uint8_t> bytes = random_bytes(size_t(picture_bytes(g)), 7);
    const std::vector<uint8_t> expected = decoded(bytes, g, 4);
    for (const size_t piece : {size_t{1} << 20, size_t{4099}, bytes.size()}) {
      StreamPicture stream;
      std::string why;
      for (size_t at = 0; at < bytes.size(); at += piece)
        ASSERT_TRUE(stream.append(bytes.data() + at, std::min(piece, bytes.size() - at), &why))
            << why;
      EXPECT_EQ(stream.size(), int64_t(bytes.size()));
      FinishedPicture picture = stream.finish();
      ASSERT_EQ(picture.error, "");
      EXPECT_EQ(picture.geometry, g);
      ASSERT_GE(picture.rgb.mapped(), expected.size());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), picture.rgb.data()))
          << g.width << " x " << g.height << " in pieces of " << piece;
    }
  }
}

TEST(StreamPicture, RefusesASizeThatFitsNothing) {
  for (const size_t count : {size_t{0}, size_t{6}, size_t{614404}}) {
    StreamPicture stream;
    std::string why;
    const std::vector<uint8_t> bytes = random_bytes(count, 3);
    ASSERT_TRUE(stream.append(bytes.data(), bytes.size(), &why));
    const FinishedPicture picture = stream.finish();
    EXPECT_EQ(picture.rgb.data(), nullptr);
    EXPECT_NE(picture.error.find("fits no known geometry"), std::string::npos) << picture.error;
  }
}

TEST(StreamPicture, RefusesAStreamLongerThanAnyPicture) {
  StreamPicture stream;
  std::string why;
  const std::vector<uint8_t> bytes(16, 0x80);
  ASSERT_TRUE(stream.append(bytes.data(), bytes.size(), &why));
  // A count one beyond the largest picture is refused before any byte of
  // it is read (so the short buffer is never read past).
  EXPECT_FALSE(stream.append(bytes.data(), size_t(MAX_VIEWER_PICTURE_BYTES - 15), &why));
  EXPECT_NE(why.find("longer than any"), std::string::npos) << why;
  EXPECT_EQ(stream.size(), 0);
}

TEST(DescriptorInput, ReadsOnlyARegularFile) {
  rawyuv_test::TempFiles files;
  const std::string path = files.write("picture.422", std::vector<uint8_t>(24, 0x80));
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string why;
  const auto input = DescriptorInput::examine(fd, &why);
  ASSERT_NE(input, nullptr) << why;
  EXPECT_EQ(input->size(), 24);
  uint8_t buffer[32];
  EXPECT_EQ(input->read_at(buffer, sizeof buffer, 20), 4);
  close(fd);

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_EQ(DescriptorInput::examine(pipe_ends[0], &why), nullptr);
  EXPECT_NE(why.find("Not a regular file"), std::string::npos) << why;
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
