// Every writer's file read back by an independent reader (libpng, libtiff,
// libjpeg called directly; PPM by hand) gives the picture: exactly, or for
// JPEG within the tolerance stated below. A full device or a bad picture
// gives a clear Reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/picture_writer.h"
#include "support/memory_sink.h"
#include "support/picture_decoders.h"
#include "support/test_pictures.h"

using namespace rawyuv;

namespace {

using rawyuv_test::MemorySink;
using rawyuv_test::test_picture;

struct FormatCase {
  PictureFormat format;
  RgbPicture (*decode)(const std::vector<uint8_t> &);
  int largest;    // the largest difference of one sample allowed
  double mean;    // the mean difference allowed
};

// JPEG at the default quality 90, no chroma subsampling, on these noisy
// gradients with sharp-edged blocks of saturated colour: measured at most
// 43 away next to the blocks' edges, 2.6 on average.
constexpr int JPEG_LARGEST = 64;
constexpr double JPEG_MEAN = 3.5;

const FormatCase FORMATS[] = {
    {PictureFormat::PNG, rawyuv_test::decode_png, 0, 0},
    {PictureFormat::PPM, rawyuv_test::decode_ppm, 0, 0},
    {PictureFormat::TIFF, rawyuv_test::decode_tiff, 0, 0},
    {PictureFormat::JPEG, rawyuv_test::decode_jpeg, JPEG_LARGEST, JPEG_MEAN},
};

struct Size {
  int32_t width, height;
};
// Single pixels, single rows and columns, odd sizes, and one large enough
// for the PNG writer to cut into several bands.
const Size SIZES[] = {{1, 1}, {1, 9}, {9, 1}, {333, 77}, {700, 431}};

void expect_same_picture(const RgbPicture &got, const RgbPicture &want, int largest = 0,
                         double mean = 0) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  ASSERT_EQ(got.rgb.size(), want.rgb.size());
  double sum = 0;
  for (size_t i = 0; i < want.rgb.size(); ++i) {
    const int difference = std::abs(got.rgb[i] - want.rgb[i]);
    ASSERT_LE(difference, largest) << "at byte " << i;
    sum += difference;
  }
  EXPECT_LE(sum / want.rgb.size(), mean);
}

TEST(PictureWriter, EveryFormatReadsBackAsThePicture) {
  for (const FormatCase &format : FORMATS) {
    for (const Size &size : SIZES) {
      SCOPED_TRACE(testing::Message() << picture_format_name(format.format) << " " << size.width
                                      << " x " << size.height);
      const RgbPicture picture = test_picture(size.width, size.height);
      MemorySink out;
      Reason why{};
      ASSERT_TRUE(write_picture(out, format.format, picture, WriteOptions{}, "out", &why))
          << why.message;
      expect_same_picture(format.decode(out.bytes), picture, format.largest, format.mean);
    }
  }
}

// Every level and several threads: one band or many compressed side by side.
TEST(PictureWriter, PngAtEveryLevelAndThreadCount) {
  const RgbPicture picture = test_picture(700, 431, 3);
  for (int level : {-1, 0, 1, 2, 6, 9}) {
    for (int threads : {1, 2, 7, 16}) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", threads " << threads);
      WriteOptions options;
      options.png_compression = level;
      options.threads = threads;
      MemorySink out;
      Reason why{};
      ASSERT_TRUE(write_picture(out, PictureFormat::PNG, picture, options, "out", &why))
          << why.message;
      expect_same_picture(rawyuv_test::decode_png(out.bytes), picture);
    }
  }
}

// The frame's marker and its components' sampling factors.
struct JpegFrame {
  int marker = 0;
  std::vector<int> sampling;  // h << 4 | v of each component
};

JpegFrame jpeg_frame(const std::vector<uint8_t> &jpeg) {
  JpegFrame frame;
  for (size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
    const int marker = jpeg[i + 1];
    const size_t length = jpeg[i + 2] << 8 | jpeg[i + 3];
    if (marker >= 0xC0 && marker <= 0xC2 && i + 10 <= jpeg.size()) {
      frame.marker = marker;
      for (int c = 0; c < jpeg[i + 9] && i + 11 + 3 * c < jpeg.size(); ++c)
        frame.sampling.push_back(jpeg[i + 11 + 3 * c]);
      break;
    }
    i += 2 + length;
  }
  return frame;
}

// As GIMP exports JPEG by default: progressive, no chroma subsampling;
// the quality taken.
TEST(PictureWriter, JpegAsGimpExportsIt) {
  const RgbPicture picture = test_picture(333, 77);
  size_t previous_size = 0;
  for (int quality : {50, 90, 100}) {
    WriteOptions options;
    options.jpeg_quality = quality;
    MemorySink out;
    Reason why{};
    ASSERT_TRUE(write_picture(out, PictureFormat::JPEG, picture, options, "out", &why));
    const JpegFrame frame = jpeg_frame(out.bytes);
    EXPECT_EQ(frame.marker, 0xC2) << "progressive";
    EXPECT_EQ(frame.sampling, (std::vector<int>{0x11, 0x11, 0x11})) << "4:4:4";
    EXPECT_GT(out.bytes.size(), previous_size) << "quality " << quality;
    previous_size = out.bytes.size();
  }
}

TEST(PictureWriter, FullDeviceGivesNoSpace) {
  const RgbPicture picture = test_picture(333, 77);
  for (const FormatCase &format : FORMATS) {
    MemorySink whole;
    Reason why{};
    ASSERT_TRUE(write_picture(whole, format.format, picture, WriteOptions{}, "out", &why));
    for (size_t capacity : {size_t{0}, size_t{8}, size_t{40}, whole.bytes.size() / 2,
                            whole.bytes.size() - 1}) {
      SCOPED_TRACE(testing::Message() << picture_format_name(format.format) << ", room for "
                                      << capacity << " of " << whole.bytes.size() << " bytes");
      MemorySink out(capacity);
      Reason why{};
      EXPECT_FALSE(write_picture(out, format.format, picture, WriteOptions{}, "shot.out", &why));
      EXPECT_EQ(why.code, G_FILE_ERROR_NOSPC);
      EXPECT_EQ(why.message, "Could not write 'shot.out': " + std::string(g_strerror(ENOSPC)));
    }
  }
}

TEST(PictureWriter, PictureThatDoesNotHoldItsSizeIsRefused) {
  RgbPicture short_picture = test_picture(5, 4);
  short_picture.rgb.pop_back();
  RgbPicture empty;
  RgbPicture negative;
  negative.width = -2;
  negative.height = -3;
  negative.rgb.resize(18);
  for (const FormatCase &format : FORMATS) {
    for (const RgbPicture *picture : {&short_picture, &empty, &negative}) {
      MemorySink out;
      Reason why{};
      EXPECT_FALSE(write_picture(out, format.format, *picture, WriteOptions{}, "x.out", &why));
      EXPECT_EQ(why.code, G_FILE_ERROR_INVAL);
      EXPECT_NE(why.message.find("'x.out'"), std::string::npos) << why.message;
      EXPECT_TRUE(out.bytes.empty());
    }
  }
}

}  // namespace
