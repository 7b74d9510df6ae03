// A whole save through the core: what a shell is told when the target is
// refused or the write fails, and that a save replaces the target by the
// whole picture or leaves it as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "core/save/save_picture.h"
#include "support/input_files.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::TempFiles;

// A picture whose pixel at (x, y) is a colour of x and y; counts its reads.
class PatternSource : public PixelSource {
 public:
  void get_row(uint8_t *pixels, int32_t x, int32_t y, int32_t width) override {
    ++rows_read;
    for (int32_t i = 0; i < width; ++i) {
      pixels[3 * i] = uint8_t(7 * (x + i));
      pixels[3 * i + 1] = uint8_t(13 * y);
      pixels[3 * i + 2] = uint8_t(x + i + y);
    }
  }
  void progress(double) override {}
  int rows_read = 0;
};

// A picture of greys v = 10 y + x + 1: each packs to Y v with no chroma
// (the byte 0), so every stored row of the file can be written by hand.
class GreySource : public PixelSource {
 public:
  void get_row(uint8_t *pixels, int32_t x, int32_t y, int32_t width) override {
    for (int32_t i = 0; i < 3 * width; ++i)
      pixels[i] = uint8_t(10 * y + x + i / 3 + 1);
  }
  void progress(double) override {}
};

Bytes read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int entries_in(const std::string &folder) {
  GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
  int count = 0;
  while (dir != nullptr && g_dir_read_name(dir) != nullptr)
    ++count;
  if (dir != nullptr)
    g_dir_close(dir);
  return count;
}

TEST(OutputRefusal, NamesTheTargetAndTheReason) {
  TempFiles tmp;
  const std::string pipe = tmp.path("pipe.422");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const std::string loop = tmp.path("loop.422");
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const struct {
    const char *name;
    std::string path;
    GFileError code;
    const char *message;
  } cases[] = {
      {"a pipe", pipe, G_FILE_ERROR_FAILED,
       "Could not open 'shown' for writing: not a regular file"},
      {"a folder", tmp.path(""), G_FILE_ERROR_ISDIR,
       "Could not open 'shown' for writing: Is a directory"},
      {"a missing folder", tmp.path("missing/x.422"), G_FILE_ERROR_NOENT,
       "Could not open 'shown' for writing: No such file or directory"},
      {"a link loop", loop, G_FILE_ERROR_LOOP,
       "Could not open 'shown' for writing: Too many levels of symbolic links"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Reason> reason =
        output_refusal(OutputFile::open(c.path.c_str()), "shown");
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(reason->code, c.code);
    EXPECT_EQ(reason->message, c.message);
  }
  EXPECT_FALSE(output_refusal(OutputFile::open(tmp.path("new.422").c_str()), "shown"));
}

// A 4 × 6 picture in 2 × 3 sub-images of 2 × 2: the file holds sub-image
// after sub-image, row after row, each stored row one pixel pair.
TEST(SavePicture, ReplacesTheTargetWithTheWholePicture) {
  TempFiles tmp;
  const Geometry g{2, 2, 2, 3};
  // The grey of each stored row's first pixel, in file order: picture row
  // y from column c gives 10 y + c + 1.
  const uint8_t first_greys[12] = {1, 11, 3, 13, 21, 31, 23, 33, 41, 51, 43, 53};
  for (const ByteOrder order : {ByteOrder::UYVY, ByteOrder::YUYV}) {
    SCOPED_TRACE(order == ByteOrder::UYVY ? "UYVY" : "YUYV");
    Bytes want;
    for (const uint8_t a : first_greys) {
      const uint8_t b = uint8_t(a + 1);
      if (order == ByteOrder::UYVY)
        want.insert(want.end(), {0x00, a, 0x00, b});
      else
        want.insert(want.end(), {a, 0x00, b, 0x00});
    }
    const std::string target = tmp.write("picture.422", Bytes(100, 0xAA));
    GreySource source;
    EXPECT_FALSE(save_picture(target.c_str(), "shown", source, g, order, 3, false));
    EXPECT_EQ(read_bytes(target), want);
    EXPECT_EQ(entries_in(tmp.path("")), 1);
  }
}

// Refused before a pixel is read; a failed write names the file and the
// cause. The target keeps its bytes and nothing else is left beside it.
TEST(SavePicture, AFailedSaveSaysWhyAndLeavesTheTargetAsItWas) {
  const Bytes old_bytes(40000, 0x5A);
  const Geometry g{1000, 500, 1, 1};  // 1,000,000 bytes
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "a pipe in the target's folder" : "the disk fills");
    TempFiles tmp;
    const std::string target = tmp.write("picture.422", old_bytes);
    const std::string path = refused ? tmp.path("pipe.422") : target;
    if (refused) {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    }
    PatternSource source;
    std::optional<Reason> failure;
    {
      rlimit saved;
      getrlimit(RLIMIT_FSIZE, &saved);
      rlimit limit = saved;
      limit.rlim_cur = 300000;
      const sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
      failure = save_picture(path.c_str(), "shown", source, g, ByteOrder::UYVY, 3, true);
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, old_handler);
    }
    ASSERT_TRUE(failure.has_value());
    if (refused) {
      EXPECT_EQ(failure->message, "Could not open 'shown' for writing: not a regular file");
      EXPECT_EQ(source.rows_read, 0);
    } else {
      EXPECT_EQ(failure->code, g_file_error_from_errno(EFBIG));
      EXPECT_EQ(failure->message, "Could not write 'shown': File too large");
      EXPECT_LT(source.rows_read, 500) << "writing stops at the failure";
    }
    EXPECT_EQ(read_bytes(target), old_bytes);
    EXPECT_EQ(entries_in(tmp.path("")), refused ? 2 : 1);
  }
}

}  // namespace
