// The one opened input of a load: what it refuses, and that it reads the
// file it opened whatever later happens to the name.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/load/input_file.h"
#include "support/input_files.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::TempFiles;

Bytes read_all(const InputFile &in) {
  Bytes bytes(size_t(in.size() > 0 ? in.size() : 0));
  EXPECT_EQ(in.read_at(bytes.data(), bytes.size(), 0), int64_t(bytes.size()));
  return bytes;
}

TEST(InputFile, OpensARegularFileAndReadsByOffset) {
  TempFiles tmp;
  const InputFile in = InputFile::open(tmp.write("a.422", {1, 2, 3, 4, 5, 6, 7}).c_str());
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(in.status(), InputFile::Status::OPEN);
  EXPECT_EQ(in.error_number(), 0);
  EXPECT_EQ(in.size(), 7);

  uint8_t buf[8] = {};
  EXPECT_EQ(in.read_at(buf, 3, 4), 3);
  EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{5, 6, 7}));
  // Where the file ends a read comes up short, and beyond it gives nothing.
  EXPECT_EQ(in.read_at(buf, 8, 5), 2);
  EXPECT_EQ(in.read_at(buf, 8, 7), 0);
  EXPECT_EQ(in.read_at(buf, 8, int64_t{1} << 40), 0);
  int error = -1;
  EXPECT_FALSE(in.read_exactly(buf, 3, 5, &error));
  EXPECT_EQ(error, 0) << "the file ended; no call failed";
  EXPECT_TRUE(in.read_exactly(buf, 2, 0, &error));
  EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{1, 2}));
}

// What a sync tool or a camera import does while a load runs: a new file is
// renamed over the name, or the name is removed.
TEST(InputFile, ReadsTheFileItOpenedAfterTheNameIsReplacedOrRemoved) {
  TempFiles tmp;
  const std::string name = tmp.write("picture.422", Bytes(64, 0x11));
  const InputFile in = InputFile::open(name.c_str());
  ASSERT_TRUE(in.is_open());

  const std::string other = tmp.write("incoming.422", Bytes(32, 0x22));
  ASSERT_EQ(rename(other.c_str(), name.c_str()), 0);
  EXPECT_EQ(in.size(), 64);
  EXPECT_EQ(read_all(in), Bytes(64, 0x11));
  EXPECT_EQ(read_all(InputFile::open(name.c_str())), Bytes(32, 0x22)) << "a new open sees it";

  ASSERT_EQ(remove(name.c_str()), 0);
  EXPECT_EQ(read_all(in), Bytes(64, 0x11));
}

TEST(InputFile, AFolderIsRefusedAsIsADirectory) {
  TempFiles tmp;
  const std::string folder = tmp.path("folder.422");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const InputFile in = InputFile::open(folder.c_str());
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(in.status(), InputFile::Status::IS_FOLDER);
  EXPECT_EQ(in.error_number(), EISDIR);
  EXPECT_EQ(in.size(), -1);
  uint8_t byte;
  errno = 0;
  EXPECT_EQ(in.read_at(&byte, 1, 0), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(InputFile, ANameThatCannotBeExaminedGivesTheSystemsReason) {
  TempFiles tmp;
  const std::string loop = tmp.path("loop.422");
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const struct {
    const char *what;
    std::string path;
    int error;
  } cases[] = {
      {"missing", tmp.missing(), ENOENT},
      {"symbolic link to itself", loop, ELOOP},
      {"below a regular file", tmp.write("plain", {1}) + "/x.422", ENOTDIR},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const InputFile in = InputFile::open(c.path.c_str());
    EXPECT_EQ(in.status(), InputFile::Status::CANNOT_OPEN);
    EXPECT_EQ(in.error_number(), c.error);
    EXPECT_EQ(in.size(), -1);
  }
  EXPECT_EQ(InputFile::open(nullptr).error_number(), ENOENT);
}

// A pipe without a writer: opening it to read would wait for one for ever.
TEST(InputFile, APipeIsRefusedWithoutWaitingForAWriter) {
  TempFiles tmp;
  const std::string fifo = tmp.path("pipe.422");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::future<InputFile> opened =
      std::async(std::launch::async, [&fifo] { return InputFile::open(fifo.c_str()); });
  if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Free the blocked open before failing, so that the test can end.
    const int writer = ::open(fifo.c_str(), O_RDWR);
    opened.wait();
    if (writer >= 0)
      close(writer);
    FAIL() << "the open waited for a writer";
  }
  const InputFile in = opened.get();
  EXPECT_EQ(in.status(), InputFile::Status::NOT_REGULAR);
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(in.size(), 0);
}

TEST(InputFile, MovesTheOpenFileAlong) {
  TempFiles tmp;
  InputFile in = InputFile::open(tmp.write("m.422", {9, 8}).c_str());
  InputFile moved = std::move(in);
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(in.size(), -1);
  ASSERT_TRUE(moved.is_open());
  EXPECT_EQ(read_all(moved), (Bytes{9, 8}));
  moved = InputFile();
  EXPECT_FALSE(moved.is_open());
}

}  // namespace
