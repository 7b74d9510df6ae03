// The parallel decoder: the job plan and its dealing, and whole decodes
// through a picture sink compared with the sequential decoder.
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "core/load/decode_parallel.h"
#include "core/load/decode_sequential.h"
#include "core/load/pixel_sink.h"
#include "support/geometry.h"
#include "support/input_files.h"
#include "support/param_names.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::geometry;
using rawyuv_test::operator<<;
using rawyuv_test::raw_format;
using rawyuv_test::RawFormat;
using rawyuv_test::TempFiles;

constexpr int32_t BPP = 3;

// A parallel decode as a case asks for it: the file's geometry and byte
// order, and the processors to use.
struct Load {
  Geometry g;
  ByteOrder order;
  int32_t processors;
};

Load with_processors(const Geometry &g, int32_t processors, ByteOrder order = ByteOrder::UYVY) {
  return Load{g, order, processors};
}
Load with_processors(const RawFormat &f, int32_t processors) {
  return Load{f.geometry, f.order, processors};
}

std::string describe(const Load &l) {
  return std::to_string(l.g.width) + "x" + std::to_string(l.g.height) + " in " +
         std::to_string(l.g.across) + "x" + std::to_string(l.g.down) + ", type " +
         std::to_string(raw_type_of(l.order)) + ", " + std::to_string(l.processors) +
         " processors";
}

// --- The plan. --------------------------------------------------------------

struct PlannedJob {
  int32_t worker, x, y, rows;
  int64_t file_offset;
  bool operator==(const PlannedJob &o) const {
    return worker == o.worker && x == o.x && y == o.y && rows == o.rows &&
           file_offset == o.file_offset;
  }
};

std::ostream &operator<<(std::ostream &os, const PlannedJob &j) {
  return os << "{worker " << j.worker << ", x " << j.x << ", y " << j.y << ", " << j.rows
            << " rows, offset " << j.file_offset << "}";
}

// The plan's jobs in file order: dealt in turn, so job k is the (k / n)-th
// of worker k mod n. Checks the fields every job must have on the way.
std::vector<PlannedJob> jobs_in_file_order(const LoadPlan &plan, int32_t width) {
  std::vector<std::vector<const LoadJob *>> lists(plan.worker_count);
  for (int32_t i = 0; i < plan.worker_count; ++i) {
    EXPECT_EQ(plan.workers[i].index, i);
    EXPECT_NE(plan.workers[i].raw_buf, nullptr);
    for (const LoadJob *j = plan.workers[i].jobs; j != nullptr; j = j->next)
      lists[i].push_back(j);
  }
  std::vector<PlannedJob> out;
  for (int32_t k = 0; k < plan.job_count; ++k) {
    const int32_t w = k % plan.worker_count;
    const size_t at = size_t(k / plan.worker_count);
    if (at >= lists[w].size()) {
      ADD_FAILURE() << "job " << k << " is missing from worker " << w;
      return out;
    }
    const LoadJob &j = *lists[w][at];
    EXPECT_EQ(j.state, JOB_PENDING);
    EXPECT_EQ(j.job_width, width);
    EXPECT_EQ(j.rgb_size, int64_t{width} * j.rows * BPP);
    EXPECT_NE(j.rgb, nullptr);
    out.push_back(PlannedJob{w, j.x, j.y, j.rows, j.file_offset});
  }
  size_t listed = 0;
  for (const auto &l : lists)
    listed += l.size();
  EXPECT_EQ(listed, size_t(plan.job_count)) << "jobs beyond job_count";
  return out;
}

struct PlanCase {
  const char *name;
  Load load;
  int32_t workers;
  std::vector<PlannedJob> jobs;  // in file order
};

const PlanCase kPlans[] = {
    // Two jobs of 64 and 36 rows; worker 2 gets none.
    {"height-100-four-processors", with_processors(geometry(10, 100, 1, 1), 4), 3,
     {{0, 0, 0, 64, 0}, {1, 0, 64, 36, 64 * 20}}},
    // The dealing runs on into the second sub-image: 0, 1, 2, 0.
    {"two-subimages-128-high", with_processors(geometry(10, 128, 2, 1), 4), 3,
     {{0, 0, 0, 64, 0},
      {1, 0, 64, 64, 64 * 20},
      {2, 10, 0, 64, 128 * 20},
      {0, 10, 64, 64, (128 + 64) * 20}}},
    // Matrix rows: sub-image (0, 1) starts at picture row 70 and after the
    // two sub-images of the first matrix row in the file.
    {"hires-2x2-short-last-jobs", with_processors(geometry(6, 70, 2, 2), 3), 2,
     {{0, 0, 0, 64, 0},
      {1, 0, 64, 6, 64 * 12},
      {0, 6, 0, 64, 70 * 12},
      {1, 6, 64, 6, (70 + 64) * 12},
      {0, 0, 70, 64, 140 * 12},
      {1, 0, 134, 6, (140 + 64) * 12},
      {0, 6, 70, 64, 210 * 12},
      {1, 6, 134, 6, (210 + 64) * 12}}},
    {"two-processors-one-worker", with_processors(geometry(4, 130, 1, 1), 2), 1,
     {{0, 0, 0, 64, 0}, {0, 0, 64, 64, 64 * 8}, {0, 0, 128, 2, 128 * 8}}},
    {"one-row", with_processors(geometry(8, 1, 1, 1), 4), 3, {{0, 0, 0, 1, 0}}},
    {"thirty-two-processors", with_processors(geometry(2, 64, 3, 1), 32), 31,
     {{0, 0, 0, 64, 0}, {1, 2, 0, 64, 64 * 4}, {2, 4, 0, 64, 128 * 4}}},
    // Records that never reach the decoder from the dispatcher still plan.
    {"hundred-processors-32-workers", with_processors(geometry(2, 1, 1, 1), 100), 32,
     {{0, 0, 0, 1, 0}}},
    {"one-processor-one-worker", with_processors(geometry(2, 1, 1, 1), 1), 1,
     {{0, 0, 0, 1, 0}}},
};

class PlanJobs : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanJobs, CutsSubImagesIntoJobsDealtInTurn) {
  const PlanCase &c = GetParam();
  const InputFile input;  // planning reads nothing
  LoadPlan plan;
  ASSERT_TRUE(plan_jobs(input, c.load.g, ByteOrder::YUYV, c.load.processors, BPP, &plan));
  EXPECT_EQ(plan.worker_count, c.workers);
  EXPECT_EQ(plan.job_count, int32_t(c.jobs.size()));
  EXPECT_EQ(jobs_in_file_order(plan, c.load.g.width), c.jobs);
  for (int32_t i = 0; i < plan.worker_count; ++i) {
    EXPECT_EQ(plan.workers[i].input, &input) << "every worker reads the one input";
    EXPECT_EQ(plan.workers[i].order, ByteOrder::YUYV);
    EXPECT_EQ(plan.workers[i].bpp, BPP);
  }
  free_plan(&plan);
  EXPECT_EQ(plan.worker_count, 0);
}

INSTANTIATE_TEST_SUITE_P(Plan, PlanJobs, ::testing::ValuesIn(kPlans),
                         rawyuv_test::param_name<PlanCase>);

TEST(PlanJobs, CountsSubImagesTimesJobsPerSubImage) {
  const struct {
    Load load;
    int32_t jobs;
    std::vector<int32_t> per_worker;
  } cases[] = {
      // 17 jobs per 1080 rows, four sub-images, three workers.
      {with_processors(geometry(1920, 1080, 2, 2), 4), 68, {23, 23, 22}},
      {with_processors(geometry(3, 65, 5, 5), 8), 50, {8, 7, 7, 7, 7, 7, 7}},
      {with_processors(geometry(4, 64, 1, 1), 3), 1, {1, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(describe(c.load));
    const Geometry &g = c.load.g;
    const InputFile input;
    LoadPlan plan;
    ASSERT_TRUE(plan_jobs(input, g, c.load.order, c.load.processors, BPP, &plan));
    EXPECT_EQ(plan.job_count, c.jobs);
    std::vector<int32_t> per_worker;
    for (int32_t i = 0; i < plan.worker_count; ++i) {
      int32_t n = 0;
      for (const LoadJob *j = plan.workers[i].jobs; j != nullptr; j = j->next) {
        EXPECT_LE(j->rows, JOB_HEIGHT);
        // Never across the bottom of a sub-image.
        EXPECT_EQ(j->y / g.height, (j->y + j->rows - 1) / g.height) << "job at y " << j->y;
        ++n;
      }
      per_worker.push_back(n);
    }
    EXPECT_EQ(per_worker, c.per_worker);
    free_plan(&plan);
  }
}

TEST(PlanJobs, OffsetsBeyondTwoGibibytes) {
  // The last job of a 5 x 5 matrix of 8192 x 6144 starts at byte
  // (24 x 6144 + 6080) x 8192 x 2, past 2^31.
  const InputFile input;
  LoadPlan plan;
  // 1.2 GiB of job buffers at one byte per pixel, never touched here; a
  // machine that cannot even reserve them proves nothing either way.
  if (!plan_jobs(input, geometry(8192, 6144, 5, 5), ByteOrder::UYVY, 2, 1, &plan))
    GTEST_SKIP() << "not enough memory for the plan";
  const LoadJob *last = plan.workers[0].jobs;
  while (last->next != nullptr)
    last = last->next;
  EXPECT_EQ(last->file_offset, 2515533824LL);
  EXPECT_EQ(last->x, 4 * 8192);
  EXPECT_EQ(last->y, 4 * 6144 + 6080);
  EXPECT_EQ(last->rows, 64);
  free_plan(&plan);
}

TEST(PlanJobs, RefusesPicturesGimpCannotHold) {
  const Load cases[] = {
      with_processors(geometry(0, 10, 1, 1), 4),
      with_processors(geometry(10, -1, 1, 1), 4),
      with_processors(geometry(300000, 10, 2, 1), 4),
      with_processors(geometry(2147483647, 2147483647, 5, 5), 4),
  };
  for (const Load &c : cases) {
    SCOPED_TRACE(describe(c));
    const InputFile input;
    LoadPlan plan;
    EXPECT_FALSE(plan_jobs(input, c.g, c.order, c.processors, BPP, &plan));
    EXPECT_EQ(plan.worker_count, 0);
    EXPECT_EQ(plan.job_count, 0);
  }
}

// --- Whole decodes. ---------------------------------------------------------

// A picture in memory that counts how often each pixel is written and
// notes which thread called it. Unwritten pixels hold 0x11.
class CountingSink : public PixelSink {
 public:
  CountingSink(int32_t width, int32_t height)
      : pixels(size_t(width) * height * BPP, 0x11),
        writes(size_t(width) * height, 0),
        width_(width),
        height_(height) {}

  void put_rect(const uint8_t *src, int32_t x, int32_t y, int32_t width, int32_t rows) override {
    ++rects;
    if (std::this_thread::get_id() != owner_)
      ++foreign_calls;
    if (x < 0 || y < 0 || width <= 0 || rows <= 0 || x + width > width_ || y + rows > height_) {
      ADD_FAILURE() << "rectangle (" << x << ", " << y << ", " << width << " x " << rows
                    << ") outside the picture";
      return;
    }
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t i = 0; i < width; ++i) {
        const size_t at = size_t(y + r) * width_ + x + i;
        ++writes[at];
        for (int32_t b = 0; b < BPP; ++b)
          pixels[at * BPP + b] = src[(size_t(r) * width + i) * BPP + b];
      }
  }
  void progress(double fraction) override {
    if (std::this_thread::get_id() != owner_)
      ++foreign_calls;
    fractions.push_back(fraction);
  }

  bool every_pixel_once() const {
    for (const int w : writes)
      if (w != 1)
        return false;
    return true;
  }

  int rects = 0;
  int foreign_calls = 0;
  Bytes pixels;
  std::vector<int> writes;
  std::vector<double> fractions;

 private:
  int32_t width_, height_;
  std::thread::id owner_ = std::this_thread::get_id();
};

Bytes random_bytes(size_t count, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(count);
  for (uint8_t &v : b)
    v = uint8_t(gen());
  return b;
}

size_t file_bytes(const Geometry &g) { return size_t(picture_bytes(g)); }

int32_t expected_jobs(const Geometry &g) {
  return g.across * g.down * ((g.height + JOB_HEIGHT - 1) / JOB_HEIGHT);
}

// What the sequential decoder makes of the file.
Bytes sequential_pixels(const RawFormat &f, const std::string &path) {
  CountingSink sink(int32_t(picture_width(f.geometry)), int32_t(picture_height(f.geometry)));
  const InputFile in = InputFile::open(path.c_str());
  EXPECT_TRUE(in.is_open());
  if (!in.is_open())
    return {};
  EXPECT_EQ(decode_sequential(in, f.geometry, f.order, BPP, sink, false).status,
            DecodeStatus::DONE);
  return sink.pixels;
}

// The decode of `l` from `in`, with progress when `interactive`.
DecodeResult decode(const InputFile &in, const Load &l, PixelSink &sink, bool interactive,
                    ThreadStarter starter = g_thread_try_new) {
  return decode_parallel(in, l.g, l.order, BPP, sink, interactive, l.processors, starter);
}

CountingSink sink_for(const Geometry &g) {
  return CountingSink(int32_t(picture_width(g)), int32_t(picture_height(g)));
}

const RawFormat kFormats[] = {
    raw_format(40, 130, 1, 1, ByteOrder::UYVY),  // height not a multiple of 64
    raw_format(12, 64, 1, 1, ByteOrder::YUYV),
    raw_format(16, 70, 2, 2, ByteOrder::YUYV),   // HiRes matrix
    raw_format(10, 33, 3, 2, ByteOrder::UYVY),
    raw_format(7, 131, 1, 1, ByteOrder::UYVY),   // odd width
    raw_format(5, 66, 2, 2, ByteOrder::YUYV),
    raw_format(1, 3, 1, 1, ByteOrder::UYVY),
};

TEST(DecodeParallel, GivesTheSequentialPixelsEveryJobOnceFromTheCallingThread) {
  TempFiles tmp;
  uint32_t seed = 1;
  for (const RawFormat &f : kFormats) {
    const Geometry &g = f.geometry;
    const std::string path = tmp.write("r" + std::to_string(seed) + ".422",
                                       random_bytes(file_bytes(g), seed));
    ++seed;
    const Bytes expected = sequential_pixels(f, path);
    const InputFile in = InputFile::open(path.c_str());
    for (const int32_t processors : {2, 3, 4, 32}) {
      for (const bool interactive : {false, true}) {
        const Load l = with_processors(f, processors);
        SCOPED_TRACE(describe(l) + (interactive ? ", interactive" : ""));
        CountingSink sink = sink_for(g);
        ASSERT_EQ(decode(in, l, sink, interactive).status, DecodeStatus::DONE);
        EXPECT_TRUE(sink.pixels == expected) << "pixels differ from the sequential decoder's";
        EXPECT_TRUE(sink.every_pixel_once());
        EXPECT_EQ(sink.rects, expected_jobs(g));
        EXPECT_EQ(sink.foreign_calls, 0) << "the sink was called from a worker thread";
        if (!interactive) {
          EXPECT_TRUE(sink.fractions.empty());
          continue;
        }
        ASSERT_EQ(sink.fractions.size(), size_t(expected_jobs(g)));
        for (size_t i = 1; i < sink.fractions.size(); ++i)
          EXPECT_LT(sink.fractions[i - 1], sink.fractions[i]);
        EXPECT_EQ(sink.fractions.back(), 1.0);
      }
    }
  }
}

TEST(DecodeParallel, FollowsTheByteOrderItIsGiven) {
  TempFiles tmp;
  // red, blue, green, grey packed in UYVY and in YUYV
  const std::string uyvy = tmp.write("u.422", {0xD5, 0x4C, 0x7F, 0x1D, 0xAC, 0x96, 0x95, 0x80});
  const std::string yuyv = tmp.write("y.422", {0x4C, 0xD5, 0x1D, 0x7F, 0x96, 0xAC, 0x80, 0x95});
  const Bytes want = {254, 0, 0, 207, 0, 0, 0, 255, 1, 0, 233, 0};
  for (const auto &[order, path] : {std::pair{ByteOrder::UYVY, uyvy}, {ByteOrder::YUYV, yuyv}}) {
    SCOPED_TRACE("raw_type " + std::to_string(raw_type_of(order)));
    const InputFile in = InputFile::open(path.c_str());
    CountingSink sink(4, 1);
    ASSERT_EQ(decode(in, with_processors(geometry(4, 1, 1, 1), 2, order), sink, false).status,
              DecodeStatus::DONE);
    EXPECT_EQ(sink.pixels, want);
  }
}

// Cr of the last pixel of an odd row lies beyond the row; it must not be
// taken from the next row, nor may the next row's pairs shift.
TEST(DecodeParallel, OddWidthRowsDoNotPairAcrossRowEnds) {
  TempFiles tmp;
  // Three 3-pixel rows, UYVY: one pair, then the half pair Cb, Y. Row 1
  // starts with a strong Cb, the byte that a run across the rows would
  // take as the Cr of the last pixel of row 0.
  const Bytes file = {0, 100, 0, 100, 0, 100,    //
                      127, 100, 0, 100, 0, 100,  //
                      0, 100, 0, 100, 0, 100};
  const InputFile in = InputFile::open(tmp.write("odd.422", file).c_str());
  CountingSink sink(3, 3);
  ASSERT_EQ(decode(in, with_processors(geometry(3, 3, 1, 1), 2), sink, false).status,
            DecodeStatus::DONE);
  const Bytes grey = {100, 100, 100};
  const Bytes bluish = {100, 56, 255};  // Y 100, Cb 127, Cr 0
  const Bytes want[3][3] = {{grey, grey, grey}, {bluish, bluish, grey}, {grey, grey, grey}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      const auto at = sink.pixels.begin() + (y * 3 + x) * BPP;
      EXPECT_EQ(Bytes(at, at + BPP), want[y][x]) << "pixel (" << x << ", " << y << ")";
    }
}

// The load refuses such an input before any decoder runs; the decoder
// still gives the reason of the reads that failed and places nothing.
TEST(DecodeParallel, InputThatIsNotOpenFailsWithItsErrnoAndPlacesNothing) {
  TempFiles tmp;
  const InputFile missing = InputFile::open(tmp.missing().c_str());
  ASSERT_FALSE(missing.is_open());
  for (const int32_t processors : {2, 4, 32}) {
    const Load l = with_processors(geometry(6, 150, 2, 1), processors);
    SCOPED_TRACE(describe(l));
    CountingSink sink = sink_for(l.g);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const DecodeResult result = decode(missing, l, sink, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
    EXPECT_EQ(result.error_number, EBADF);
    EXPECT_EQ(sink.rects, 0);
    EXPECT_TRUE(sink.fractions.empty());
  }
}

// Width 4, height 150 (jobs of 64, 64 and 22 rows), 2 x 1 sub-images: the
// file ends 10 rows into the second job of the first sub-image, as when it
// shrinks after its size was checked. The decode fails; what it placed
// before is the file's, at most once, and nothing of the missing job.
TEST(DecodeParallel, JobCutShortFailsTheDecodeWhatWasPlacedIsTheFiles) {
  TempFiles tmp;
  const RawFormat f = raw_format(4, 150, 2, 1);
  const Bytes full = random_bytes(file_bytes(f.geometry), 77);
  const std::string whole = tmp.write("whole.422", full);
  const Bytes good = sequential_pixels(f, whole);
  const size_t row_bytes = 8;
  const std::string cut = tmp.write("cut.422", Bytes(full.begin(), full.begin() + (64 + 10) * row_bytes));
  const InputFile in = InputFile::open(cut.c_str());
  for (const int32_t processors : {2, 3, 4}) {
    const Load l = with_processors(f, processors);
    SCOPED_TRACE(describe(l));
    CountingSink sink(8, 150);
    testing::internal::CaptureStderr();
    const DecodeResult result = decode(in, l, sink, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller reports it";
    EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
    EXPECT_EQ(result.error_number, 0);
    EXPECT_LT(sink.rects, 6);
    for (int32_t y = 0; y < 150; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        const size_t at = size_t(y) * 8 + x;
        ASSERT_LE(sink.writes[at], 1) << "pixel (" << x << ", " << y << ")";
        if (x < 4 && y >= 64) {
          ASSERT_EQ(sink.writes[at], 0) << "pixel (" << x << ", " << y << ") is past the end";
        }
        if (sink.writes[at] == 1) {
          for (int32_t b = 0; b < BPP; ++b)
            ASSERT_EQ(sink.pixels[at * BPP + b], good[at * BPP + b])
                << "pixel (" << x << ", " << y << ")";
        }
      }
  }
}

// Starts only the workers whose index is even; the others fail as
// g_thread_try_new fails, with an error.
GThread *start_even_workers(const gchar *name, GThreadFunc func, gpointer data, GError **error) {
  if (static_cast<LoadWorker *>(data)->index % 2 == 0)
    return g_thread_try_new(name, func, data, error);
  g_set_error_literal(error, G_THREAD_ERROR, G_THREAD_ERROR_AGAIN, "no more threads");
  return nullptr;
}

GThread *start_no_worker(const gchar *, GThreadFunc, gpointer, GError **error) {
  g_set_error_literal(error, G_THREAD_ERROR, G_THREAD_ERROR_AGAIN, "no more threads");
  return nullptr;
}

TEST(DecodeParallel, JobsOfWorkersThatDidNotStartAreStillDecoded) {
  TempFiles tmp;
  const RawFormat f = raw_format(10, 200, 2, 2, ByteOrder::YUYV);
  const std::string path = tmp.write("t.422", random_bytes(file_bytes(f.geometry), 5));
  const Bytes expected = sequential_pixels(f, path);
  const InputFile in = InputFile::open(path.c_str());
  const struct {
    const char *what;
    ThreadStarter starter;
    int32_t processors;
    std::vector<int32_t> not_started;
  } cases[] = {
      {"odd workers fail", start_even_workers, 5, {1, 3}},
      {"no worker starts", start_no_worker, 4, {0, 1, 2}},
      {"the only worker fails", start_no_worker, 2, {0}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    CountingSink sink = sink_for(f.geometry);
    testing::internal::CaptureStderr();
    const DecodeResult result = decode(in, with_processors(f, k.processors), sink, true, k.starter);
    ASSERT_EQ(result.status, DecodeStatus::DONE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller reports them";
    EXPECT_TRUE(sink.pixels == expected);
    EXPECT_TRUE(sink.every_pixel_once());
    EXPECT_EQ(sink.rects, 16);
    EXPECT_EQ(sink.fractions.back(), 1.0);
    std::vector<int32_t> not_started;
    for (const ThreadNotStarted &t : result.threads_not_started) {
      not_started.push_back(t.worker);
      EXPECT_EQ(t.reason, "no more threads");
    }
    EXPECT_EQ(not_started, k.not_started);
  }
}

// Virtual memory of this process, in bytes.
rlim_t address_space_in_use() {
  FILE *f = fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (f == nullptr || fscanf(f, "%lu", &pages) != 1)
    pages = 0;
  if (f != nullptr)
    fclose(f);
  return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// In a child process whose address space is capped 160 MiB above what it
// uses: a picture of 768 MiB cannot be planned, the decoder says so without
// touching the sink, and it has freed what it made, since a picture of
// 48 MiB can be planned right after.
TEST(DecodeParallelDeathTest, WithoutMemoryForTheJobsItDecodesNothingAndLeaksNothing) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's redzones and its quarantine of freed blocks take far
  // more than the 160 MiB this budget leaves, and a failed allocation is a
  // fatal report of its own; the normal build runs this test.
  GTEST_SKIP() << "a capped address space does not fit AddressSanitizer's allocator";
#endif
  GTEST_FLAG_SET(death_test_style, "fast");
  const auto run = [] {
    const rlim_t cap = address_space_in_use() + (rlim_t{160} << 20);
    struct rlimit limit;
    if (cap <= (rlim_t{160} << 20) || getrlimit(RLIMIT_AS, &limit) != 0)
      _exit(2);
    limit.rlim_cur = cap;
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      _exit(2);

    const InputFile none;
    struct NoSink : PixelSink {
      int calls = 0;
      void put_rect(const uint8_t *, int32_t, int32_t, int32_t, int32_t) override { ++calls; }
      void progress(double) override { ++calls; }
    } nothing;
    if (decode(none, with_processors(geometry(8192, 8192, 2, 2), 4), nothing, true).status !=
        DecodeStatus::NO_MEMORY)
      _exit(3);
    if (nothing.calls != 0)
      _exit(4);

    // Planned in full, so the memory is there again; the file is not.
    const DecodeResult result =
        decode(none, with_processors(geometry(4096, 4096, 1, 1), 2), nothing, false);
    if (result.status != DecodeStatus::READ_FAILED || result.error_number != EBADF)
      _exit(5);
    _exit(nothing.calls == 0 ? 0 : 6);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
