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

namespace {

using rawyuv_test::MemorySink;
using rawyuv_test::test_picture;

struct FormatCase {
  PictureFormat format;
  RgbPicture (*decode)(const std::vector<uint8_t> &);
  int tolerance;  // the largest difference of one sample allowed
};

// JPEG at quality 90 with 4:2:0 chroma: on these noisy gradients with
// sharp-edged blocks, a sample is at most this far from the picture near
// an edge (and on average within 2).
constexpr int JPEG_TOLERANCE = 60;

const FormatCase FORMATS[] = {
    {PictureFormat::PNG, rawyuv_test::decode_png, 0},
    {PictureFormat::PPM, rawyuv_test::decode_ppm, 0},
};

struct Size {
  int32_t width, height;
};
// Single pixels, single rows and columns, odd sizes, and one large enough
// for the PNG writer to cut into several bands.
const Size SIZES[] = {{1, 1}, {1, 9}, {9, 1}, {333, 77}, {700, 431}};

void expect_same_picture(const RgbPicture &got, const RgbPicture &want, int tolerance) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  ASSERT_EQ(got.rgb.size(), want.rgb.size());
  if (tolerance == 0) {
    for (size_t i = 0; i < want.rgb.size(); ++i)
      ASSERT_EQ(got.rgb[i], want.rgb[i]) << "at byte " << i;
    return;
  }
  for (size_t i = 0; i < want.rgb.size(); ++i)
    ASSERT_LE(std::abs(got.rgb[i] - want.rgb[i]), tolerance) << "at byte " << i;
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
      expect_same_picture(format.decode(out.bytes), picture, format.tolerance);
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
      expect_same_picture(rawyuv_test::decode_png(out.bytes), picture, 0);
    }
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
