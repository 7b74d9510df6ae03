// The YUV4MPEG2 stream's bytes: one stream written out by hand, then a
// table of geometries (odd widths, HiRes matrices, odd widths in a matrix,
// both byte orders) against planes built pixel by pixel from the file
// layout (each picture pixel's samples at the offsets of a stored row,
// each chroma sample from the even pixel of its pair), and the refusals.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/y4m_stream.h"
#include "support/memory_sink.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::MemorySink;

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Y4mStream, TwoFramesByHand) {
  MemorySink out;
  Y4mStream stream(out, 30);
  Reason why{};
  const Geometry g{3, 1, 1, 1};
  // UYVY: a pair (Cb 0, Y 10, Cr 7F, Y 20) and half a pair (Cb 80, Y 30).
  const Bytes first = {0x00, 0x10, 0x7F, 0x20, 0x80, 0x30};
  const Bytes second = {0xFF, 0x01, 0x01, 0x02, 0x7F, 0x03};
  ASSERT_TRUE(stream.write_header(g, &why)) << why.message;
  ASSERT_TRUE(stream.write_frame(first.data(), g, ByteOrder::UYVY, &why)) << why.message;
  ASSERT_TRUE(stream.write_frame(second.data(), g, ByteOrder::UYVY, &why)) << why.message;
  // Y Y Y, Cb Cb, Cr Cr: the half pair's Cr is the neutral 128.
  const Bytes planes_1 = {0x10, 0x20, 0x30, 0x80, 0x00, 0xFF, 0x80};
  const Bytes planes_2 = {0x01, 0x02, 0x03, 0x7F, 0xFF, 0x81, 0x80};
  EXPECT_EQ(out.bytes, text("YUV4MPEG2 W3 H1 F30:1 Ip A1:1 C422 XCOLORRANGE=FULL\n") +
                           text("FRAME\n") + planes_1 + text("FRAME\n") + planes_2);
}

// The planes as the file layout gives them, pixel by pixel.
Bytes expected_planes(const Bytes &raw, const Geometry &g, ByteOrder order) {
  const bool uyvy = order == ByteOrder::UYVY;
  const int64_t width = int64_t{g.width} * g.across, height = int64_t{g.height} * g.down;
  const int64_t chroma_width = (width + 1) / 2;
  Bytes luma(width * height), cb(chroma_width * height), cr(chroma_width * height);
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const int64_t tx = x / g.width, ty = y / g.height, j = x % g.width, r = y % g.height;
      const int64_t row = ((ty * g.across + tx) * g.height + r) * 2 * g.width;
      const int64_t pair = row + 4 * (j / 2);
      luma[y * width + x] = raw[row + 2 * j + (uyvy ? 1 : 0)];
      if (x % 2 == 0) {
        cb[y * chroma_width + x / 2] = raw[pair + (uyvy ? 0 : 1)] ^ 0x80;
        const bool has_cr = j + 1 < g.width || j % 2 == 1;
        cr[y * chroma_width + x / 2] = has_cr ? raw[pair + (uyvy ? 2 : 3)] ^ 0x80 : 0x80;
      }
    }
  }
  return luma + cb + cr;
}

TEST(Y4mStream, PlanesOfEveryGeometryAsTheLayoutPlacesThem) {
  const Geometry geometries[] = {
      {2, 1, 1, 1},  {5, 3, 1, 1},  {3, 2, 2, 1},  {4, 2, 2, 2},    {3, 3, 3, 2},
      {1, 2, 3, 1},  {7, 1, 5, 5},  {64, 3, 1, 1}, {67, 5, 2, 2},   {130, 2, 3, 1},
  };
  std::mt19937 random(5);
  // Split on this thread, and in bands side by side (more bands than some
  // pictures have rows).
  for (const Geometry &g : geometries) {
    for (ByteOrder order : {ByteOrder::UYVY, ByteOrder::YUYV}) {
      for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << g.width << " x " << g.height << " in " << g.across
                                        << " x " << g.down << ", "
                                        << (order == ByteOrder::UYVY ? "UYVY" : "YUYV") << ", "
                                        << threads << " threads");
        MemorySink out;
        Y4mStream stream(out, 25, threads);
        Reason why{};
        ASSERT_TRUE(stream.write_header(g, &why)) << why.message;
        Bytes want = text(format_text("YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C422 XCOLORRANGE=FULL\n",
                                      g.width * g.across, g.height * g.down));
        for (int frame = 0; frame < 2; ++frame) {
          Bytes raw(size_t{2} * g.width * g.height * g.across * g.down);
          for (uint8_t &b : raw)
            b = static_cast<uint8_t>(random());
          ASSERT_TRUE(stream.write_frame(raw.data(), g, order, &why)) << why.message;
          want = want + text("FRAME\n") + expected_planes(raw, g, order);
        }
        EXPECT_EQ(out.bytes, want);
      }
    }
  }
}

TEST(Y4mStream, RefusesWhatCannotBeAStream) {
  const Geometry g{4, 2, 1, 1}, other{4, 2, 1, 2};
  const Bytes raw(2 * 4 * 2 * 2);
  Reason why{};
  {
    MemorySink out;
    Y4mStream stream(out, 25);
    EXPECT_FALSE(stream.write_frame(raw.data(), g, ByteOrder::UYVY, &why));  // no header
    ASSERT_TRUE(stream.write_header(g, &why));
    EXPECT_FALSE(stream.write_header(g, &why));
    EXPECT_FALSE(stream.write_frame(raw.data(), other, ByteOrder::UYVY, &why));
    EXPECT_EQ(why.code, G_FILE_ERROR_INVAL);
    EXPECT_EQ(why.message, "A frame of 4 \u00d7 4 (1 \u00d7 2 sub-images of 4 \u00d7 2) pixels cannot join a "
                           "video stream of 4 \u00d7 2 pixels");
    EXPECT_EQ(out.bytes, text("YUV4MPEG2 W4 H2 F25:1 Ip A1:1 C422 XCOLORRANGE=FULL\n"));
  }
  for (const Geometry &bad : {Geometry{0, 2, 1, 1}, Geometry{4, 0, 1, 1}}) {
    MemorySink out;
    Y4mStream stream(out, 25);
    EXPECT_FALSE(stream.write_header(bad, &why));
    EXPECT_EQ(why.code, G_FILE_ERROR_INVAL);
    EXPECT_TRUE(out.bytes.empty());
  }
  MemorySink out;
  Y4mStream no_rate(out, 0);
  EXPECT_FALSE(no_rate.write_header(g, &why));
  EXPECT_TRUE(out.bytes.empty());
}

TEST(Y4mStream, FullDeviceGivesNoSpace) {
  const Geometry g{4, 2, 1, 1};
  const Bytes raw(2 * 4 * 2);
  for (size_t capacity : {size_t{0}, size_t{60}}) {  // within the header, within the frame
    MemorySink out(capacity);
    Y4mStream stream(out, 25);
    Reason why{};
    const bool ok = stream.write_header(g, &why) && stream.write_frame(raw.data(), g,
                                                                       ByteOrder::UYVY, &why);
    EXPECT_FALSE(ok);
    EXPECT_EQ(why.code, G_FILE_ERROR_NOSPC);
    EXPECT_EQ(why.message, "Could not write the video stream: " + std::string(g_strerror(ENOSPC)));
  }
}

}  // namespace
