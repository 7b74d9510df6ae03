// Races in a real GIMP, acted out by this test while GIMP runs its cases:
//
// - The swap. A second process renames two files over the name of the
//   picture, one after the other, as fast as it can, while GIMP loads that
//   name again and again with 1 and with 4 processors. Every load must give
//   the whole of one of the two pictures (or fail), never rows of both.
// - The kill. While the plug-in writes a large picture over an existing
//   file, this test kills it (SIGKILL), once the unfinished file holds
//   several MiB. The old file must be there byte for byte and no partial
//   file under any name.
//
// Both run in ONE start of GIMP (see harness/gimp_batch.h), the swaps first.
#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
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

// A child process that puts the first and the second file under the name
// in turn, each by a hard link renamed over the name (so the name is never
// missing), until it is killed. Counts its renames in shared memory.
class Swapper {
 public:
  explicit Swapper(const SwapFiles &files) {
    void *shared = mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                        -1, 0);
    if (shared == MAP_FAILED)
      throw std::runtime_error("mmap failed");
    renames_ = static_cast<volatile long *>(shared);
    *renames_ = 0;
    const char *sources[2] = {files.second.c_str(), files.first.c_str()};
    const char *name = files.name.c_str(), *next = files.next.c_str();
    pid_ = fork();
    if (pid_ < 0)
      throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (;;) {
        for (const char *source : sources) {
          if (link(source, next) != 0 || rename(next, name) != 0)
            _exit(1);
          *renames_ = *renames_ + 1;
        }
      }
    }
  }
  ~Swapper() { stop(); }
  Swapper(const Swapper &) = delete;
  Swapper &operator=(const Swapper &) = delete;

  // Ends the child; false when it had stopped by itself (a failed rename).
  bool stop() {
    if (pid_ <= 0)
      return stopped_ok_;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    stopped_ok_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    pid_ = -1;
    renames_done_ = *renames_;
    munmap(const_cast<long *>(renames_), sizeof(long));
    return stopped_ok_;
  }
  long renames() const { return pid_ > 0 ? *renames_ : renames_done_; }

 private:
  pid_t pid_ = -1;
  volatile long *renames_ = nullptr;
  long renames_done_ = 0;
  bool stopped_ok_ = false;
};

// --- The kill. ------------------------------------------------------------------
// 4096 x 4096 gives 32 MiB to write over a 40,000-byte file; the plug-in
// is killed once its unfinished file holds 8 MiB.

constexpr char kKillCase[] = "kill-during-save";
constexpr int kKillSide = 4096;
constexpr long long kKillAtBytes = 8LL << 20;
constexpr long long kKillPictureBytes = 2LL * kKillSide * kKillSide;
const Bytes kOldFile = random_bytes(40000, 201);

std::string kill_folder(const GimpBatch &gimp) { return gimp.file("kill"); }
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
long g_renames = 0;
bool g_swapper_ok = false;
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
  const std::string last_swap = swap_case(kSwapProcessors[1], kLoadsEach - 1);
  {
    Swapper swapper(swap_files(gimp));
    if (!gimp.start())
      return;
    wait_for(gimp, 120, [&] { return gimp.ended(last_swap); });
    g_swapper_ok = swapper.stop();
    g_renames = swapper.renames();
  }

  const std::string executable = fs::path(env_or("RAWYUV_PLUGIN", "")).filename().string();
  if (!wait_for(gimp, 120, [&] { return gimp.begun(kKillCase); })) {
    g_kill_problem = "the save case never began";
  } else {
    Writer writer;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < deadline && !gimp.ended(kKillCase)) {
      writer = find_writer(executable, gimp.proc_path(kill_folder(gimp)));
      if (writer.pid > 0 && writer.bytes >= kKillAtBytes)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      gimp.poll();
    }
    if (writer.pid > 0 && writer.bytes >= kKillAtBytes && kill(writer.pid, SIGKILL) == 0)
      g_killed_at_bytes = writer.bytes;
    else
      g_kill_problem = "the plug-in was not seen writing " + std::to_string(kKillAtBytes) +
                       " bytes into " + kill_folder(gimp) + " (last seen: " +
                       std::to_string(writer.bytes) + " bytes)";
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

TEST_F(RacesInGimp, EveryLoadOfANameRenamedOverGivesOneWholePicture) {
  EXPECT_TRUE(g_swapper_ok) << "the renaming process stopped by itself";
  EXPECT_GT(g_renames, 0);
  std::map<std::string, int> whole;  // loads that gave one whole picture, of all
  for (const int p : kSwapProcessors) {
    SCOPED_TRACE(std::to_string(p) + " processors");
    std::map<std::string, int> seen;
    for (int i = 0; i < kLoadsEach; ++i) {
      const CaseOutcome &o = gimp().result(swap_case(p, i));
      ASSERT_TRUE(o.reported) << o.describe();
      if (!o.ok) {
        // A failed load is allowed, when it says why.
        EXPECT_NE(o.error.find("failed: "), std::string::npos) << o.describe();
        EXPECT_EQ(o.int_fact("images"), 0) << o.describe();
        ++seen["failed"];
        continue;
      }
      const std::string from = rows_from(read_ppm(ppm_path(gimp(), swap_case(p, i))));
      EXPECT_TRUE(from == "first" || from == "second") << swap_case(p, i) << ": " << from;
      ++seen[from == "first" || from == "second" ? from : "mixed"];
    }
    std::ostringstream summary;
    for (const auto &[what, count] : seen)
      summary << " " << what << " " << count;
    std::printf("processors %d, %d loads while %ld renames ran:%s\n", p, kLoadsEach, g_renames,
                summary.str().c_str());
    whole["first"] += seen["first"];
    whole["second"] += seen["second"];
  }
  // Both pictures came: the name did change under the loads.
  EXPECT_GT(whole["first"], 0);
  EXPECT_GT(whole["second"], 0);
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
