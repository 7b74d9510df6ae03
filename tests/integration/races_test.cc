// Races in a real GIMP, acted out at the plug-in's own calls by a
// preloaded shim (helper/race_points.cc), so that each comes for certain:
//
// - The swap. Each time the plug-in opens the picture's name, the other of
//   two files is renamed over that name at once, while GIMP loads it again
//   and again with 1 and with 4 processors. Every load must give the whole
//   of the picture it opened, never rows of the other; the loads take the
//   two pictures in turn.
// - The kill. While the plug-in writes a large picture over an existing
//   file, it stops once its unfinished file holds 8 MiB, and this test
//   kills it (SIGKILL). The old file must be there byte for byte and no
//   partial file under any name.
//
// Both run in ONE start of GIMP (see harness/gimp_batch.h), the swaps first.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/gimp_batch.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- The swap. -----------------------------------------------------------------
// 168 x 1000: 16 jobs of up to 64 rows on the parallel path. No known
// geometry has its size, so the stored record's geometry is used.

const RawFormat kSwapFormat = raw_format(168, 1000, 1, 1, UYVY);
const int kSwapProcessors[] = {1, 4};
constexpr int kLoadsEach = 16;

std::string swap_case(int processors, int index) {
  return "swap-p" + std::to_string(processors) + "-" + std::to_string(index);
}

struct SwapFiles {
  std::string folder, first, second, name, next;
};

SwapFiles swap_files(const GimpBatch &gimp) {
  const std::string folder = gimp.file("swap");
  return {folder, folder + "/first.422", folder + "/second.422", folder + "/picture.422",
          folder + "/next.422"};
}

// --- The kill. ------------------------------------------------------------------
// 4096 x 4096 gives 32 MiB to write over a 40,000-byte file; the plug-in
// stops once its unfinished file holds 8 MiB, and is killed there.

constexpr char kKillCase[] = "kill-during-save";
constexpr int kKillSide = 4096;
constexpr long long kKillAtBytes = 8LL << 20;
constexpr long long kKillPictureBytes = 2LL * kKillSide * kKillSide;
const Bytes kOldFile = random_bytes(40000, 201);

std::string kill_folder(const GimpBatch &gimp) { return gimp.file("kill"); }
// Where the stopped plug-in says so.
std::string pause_signal(const GimpBatch &gimp) { return gimp.file("paused"); }
std::string kill_target(const GimpBatch &gimp) { return kill_folder(gimp) + "/picture.422"; }

// True when `pid` is this process or one of its descendants.
bool descends_from_us(pid_t pid) {
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    if (pid == getpid())
      return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
      return false;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    pid = parent;
  }
  return false;
}

// A process of ours running `executable` (by name) with a file open in
// `folder`, and that file's size; pid 0 when there is none.
struct Writer {
  pid_t pid = 0;
  long long bytes = 0;
};

Writer find_writer(const std::string &executable, const std::string &folder) {
  Writer found;
  DIR *proc = opendir("/proc");
  for (dirent *entry; proc != nullptr && (entry = readdir(proc)) != nullptr;) {
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0)
      continue;
    const std::string base = "/proc/" + std::string(entry->d_name);
    std::error_code ec;
    const fs::path exe = fs::read_symlink(base + "/exe", ec);
    if (ec || exe.filename() != executable || !descends_from_us(pid))
      continue;
    for (const auto &fd : fs::directory_iterator(base + "/fd", ec)) {
      const std::string opened = fs::read_symlink(fd.path(), ec).string();
      struct stat st;
      if (!ec && opened.rfind(folder + "/", 0) == 0 && stat(fd.path().c_str(), &st) == 0 &&
          S_ISREG(st.st_mode) && st.st_size > found.bytes) {
        found = {pid, static_cast<long long>(st.st_size)};
      }
    }
  }
  if (proc != nullptr)
    closedir(proc);
  return found;
}

// --- The one GIMP run, acted on while it goes. ------------------------------------------

std::map<std::string, Picture> g_expected;  // "first", "second": the two pictures
long long g_killed_at_bytes = -1;   // the unfinished file's size when the plug-in was killed
std::string g_kill_problem;

void add_cases(GimpBatch &gimp) {
  const SwapFiles files = swap_files(gimp);
  fs::create_directories(files.folder);
  const Bytes first = random_raw_file(kSwapFormat.geometry, 211);
  const Bytes second = random_raw_file(kSwapFormat.geometry, 212);
  write_file(files.first, first);
  write_file(files.second, second);
  g_expected["first"] = decode_expected(first, kSwapFormat);
  g_expected["second"] = decode_expected(second, kSwapFormat);
  if (link(files.first.c_str(), files.name.c_str()) != 0)
    throw std::runtime_error("cannot link " + files.name);
  const Geometry &g = kSwapFormat.geometry;
  for (const int p : kSwapProcessors) {
    for (int i = 0; i < kLoadsEach; ++i) {
      const std::string name = swap_case(p, i);
      const std::string store =
          i == 0 ? store_record(LOAD, record(1, p, g.width, g.height, 1, 1, 0)) + "\n  " : "";
      gimp.add_case(name, store + load_and_export("RUN-WITH-LAST-VALS", files.name,
                                                  ppm_path(gimp, name)));
    }
  }

  fs::create_directories(kill_folder(gimp));
  write_file(kill_target(gimp), kOldFile);
  const char *preloaded = getenv("LD_PRELOAD");
  gimp.bind_folder(fs::path(RAWYUV_RACE_SHIM).parent_path().string());
  gimp.set_env("LD_PRELOAD", std::string(RAWYUV_RACE_SHIM) +
                                 (preloaded != nullptr && *preloaded != '\0'
                                      ? ":" + std::string(preloaded)
                                      : ""));
  gimp.set_env("RAWYUV_RACE_PLUGIN", fs::path(env_or("RAWYUV_PLUGIN", "")).filename().string());
  gimp.set_env("RAWYUV_SWAP_NAME", files.name);
  gimp.set_env("RAWYUV_SWAP_FIRST", files.first);
  gimp.set_env("RAWYUV_SWAP_SECOND", files.second);
  gimp.set_env("RAWYUV_SWAP_NEXT", files.next);
  gimp.set_env("RAWYUV_PAUSE_FOLDER", kill_folder(gimp));
  gimp.set_env("RAWYUV_PAUSE_AT", std::to_string(kKillAtBytes));
  gimp.set_env("RAWYUV_PAUSE_SIGNAL", pause_signal(gimp));
  const std::string side = std::to_string(kKillSide);
  gimp.add_case(kKillCase,
                "(let ((image (rawyuv-new-image " + side + " " + side + ")))\n"
                "  (rawyuv-save-call RUN-NONINTERACTIVE image " + q(kill_target(gimp)) +
                    " 0 1 1)\n"
                "  (gimp-image-delete image)\n"
                "  (list))");
}

// Polls GIMP's console until `done` holds or `seconds` pass.
template <typename Done>
bool wait_for(GimpBatch &gimp, int seconds, Done done, int poll_ms = 5) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    gimp.poll();
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return false;
}

void run_with_races(GimpBatch &gimp) {
  if (!gimp.start())
    return;
  // The plug-in stops in the middle of the save and says so; found then,
  // it holds its unfinished file open.
  const std::string executable = fs::path(env_or("RAWYUV_PLUGIN", "")).filename().string();
  const std::string signal = pause_signal(gimp);
  if (!wait_for(gimp, 120, [&] { return fs::exists(signal) || gimp.ended(kKillCase); }) ||
      !fs::exists(signal)) {
    g_kill_problem = "the plug-in never stopped in the middle of the save";
  } else {
    const Writer writer = find_writer(executable, gimp.proc_path(kill_folder(gimp)));
    if (writer.pid > 0 && writer.bytes >= kKillAtBytes && kill(writer.pid, SIGKILL) == 0)
      g_killed_at_bytes = writer.bytes;
    else
      g_kill_problem = "the stopped plug-in was not found holding " +
                       std::to_string(kKillAtBytes) + " bytes in " + kill_folder(gimp) +
                       " (seen: " + std::to_string(writer.bytes) + " bytes)";
  }
  gimp.finish(150);
}

class RacesInGimp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (batch_)
      return;
    batch_ = std::make_unique<GimpBatch>("races");
    try {
      add_cases(*batch_);
      run_with_races(*batch_);
    } catch (const std::exception &e) {
      batch_->set_problem(std::string("cannot make the cases: ") + e.what());
    }
  }
  static GimpBatch &gimp() { return *batch_; }
  static std::unique_ptr<GimpBatch> batch_;
};
std::unique_ptr<GimpBatch> RacesInGimp::batch_;

// Which of the two pictures a load gave, row by row.
std::string rows_from(const Picture &loaded) {
  const Picture &a = g_expected["first"], &b = g_expected["second"];
  if (loaded.width != a.width || loaded.height != a.height)
    return "a picture of " + std::to_string(loaded.width) + " x " +
           std::to_string(loaded.height);
  const size_t row = size_t(a.width) * 3;
  int from_a = 0, from_b = 0, neither = 0;
  for (int y = 0; y < a.height; ++y) {
    const uint8_t *r = &loaded.rgb[y * row];
    if (std::equal(r, r + row, a.at(0, y)))
      ++from_a;
    else if (std::equal(r, r + row, b.at(0, y)))
      ++from_b;
    else
      ++neither;
  }
  if (from_a == a.height)
    return "first";
  if (from_b == a.height)
    return "second";
  return "mixed: " + std::to_string(from_a) + " rows of the first, " + std::to_string(from_b) +
         " of the second, " + std::to_string(neither) + " of neither";
}

// The picture under the name at the first load, then the other, in turn.
TEST_F(RacesInGimp, EveryLoadOfANameRenamedOverGivesTheWholePictureItOpened) {
  int load = 0;
  for (const int p : kSwapProcessors) {
    SCOPED_TRACE(std::to_string(p) + " processors");
    for (int i = 0; i < kLoadsEach; ++i, ++load) {
      const CaseOutcome &o = gimp().result(swap_case(p, i));
      ASSERT_TRUE(o.ok) << o.describe();
      const std::string opened = load % 2 == 0 ? "first" : "second";
      EXPECT_EQ(rows_from(read_ppm(ppm_path(gimp(), swap_case(p, i)))), opened)
          << swap_case(p, i);
    }
  }
}

TEST_F(RacesInGimp, AKilledSaveLeavesTheOldFileAndNoPartialFile) {
  ASSERT_TRUE(g_kill_problem.empty()) << g_kill_problem << "\n" << gimp().failure_summary();
  const CaseOutcome &o = gimp().result(kKillCase);
  ASSERT_TRUE(o.reported) << o.describe();
  EXPECT_FALSE(o.ok) << "the killed save reported success\n" << o.describe();
  std::printf("killed with %lld of %lld bytes written\n", g_killed_at_bytes,
              kKillPictureBytes);
  EXPECT_LT(g_killed_at_bytes, kKillPictureBytes) << "killed in the middle of the save";
  EXPECT_TRUE(same_bytes(kOldFile, read_file(kill_target(gimp()))));
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(kill_folder(gimp())))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"picture.422"});
}

}  // namespace
