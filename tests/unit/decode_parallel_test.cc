// The parallel decoder: whole decodes through a band sink held to the
// reference pixels and to the sequential decoder, its bounded look-ahead,
// and its failure paths.
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "core/format/layout.h"
#include "core/load/decode_band.h"
#include "core/load/decode_parallel.h"
#include "core/load/decode_sequential.h"
#include "core/load/pixel_sink.h"
#include "core/pixels/pixel_rows.h"
#include "support/band_picture.h"
#include "support/deadline.h"
#include "support/geometry.h"
#include "support/input_files.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::BandPicture;
using rawyuv_test::FunctionInput;
using rawyuv_test::geometry;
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

TEST(WorkerCount, OneFewerThanTheProcessorsWithinOneTo31) {
  EXPECT_EQ(worker_count_for(2), 1);
  EXPECT_EQ(worker_count_for(4), 3);
  EXPECT_EQ(worker_count_for(32), 31);
  EXPECT_EQ(worker_count_for(33), 31);
  EXPECT_EQ(worker_count_for(100), 31);
  EXPECT_EQ(worker_count_for(1), 1);
  EXPECT_EQ(worker_count_for(-5), 1);
}

std::atomic<int> thread_calls{0};

// Holds a parallel decode where a case needs it, so that how many workers
// start follows from the order of events alone, however fast each thread
// runs. Every wait is bounded generously; one that runs out fails the case.
class Pacer {
 public:
  enum class Pace {
    FREE,
    // The hand-over is the slow part: the worker starts running when the
    // first band is handed over, and each hand-over waits until the worker
    // has gone on to the band after next (or finished), so the calling
    // thread always finds its next band decoded. For pictures of one
    // sub-image, one piece a band.
    HAND_OVER_WAITS_FOR_THE_WORKER,
    // Decoding is the slow part: workers' reads wait until `release_at`
    // threads have been started, and the calling thread reads only while a
    // worker's read waits, so it finds the bands it needs held by workers.
    READS_WAIT_FOR_THE_STARTS,
  };

  void reset(Pace pace, int64_t band_file_bytes, int release_at) {
    std::lock_guard<std::mutex> hold(mutex_);
    pace_ = pace;
    band_file_bytes_ = band_file_bytes;
    release_at_ = release_at;
    started_ = finished_ = waiting_reads_ = 0;
    workers_may_run_ = pace != Pace::HAND_OVER_WAITS_FOR_THE_WORKER;
    furthest_worker_band_ = -1;
    timed_out_ = false;
    caller_ = std::this_thread::get_id();
  }
  int started() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return started_;
  }
  int finished() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return finished_;
  }
  bool timed_out() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return timed_out_;
  }

  // The ThreadStarter of a paced decode.
  static GThread *start(const gchar *name, GThreadFunc func, gpointer data, GError **error);

  void before_read(int64_t offset) {
    std::unique_lock<std::mutex> hold(mutex_);
    const bool by_worker = std::this_thread::get_id() != caller_;
    if (by_worker)
      furthest_worker_band_ = std::max(furthest_worker_band_, offset / band_file_bytes_);
    changed_.notify_all();
    if (pace_ != Pace::READS_WAIT_FOR_THE_STARTS)
      return;
    if (by_worker) {
      ++waiting_reads_;
      changed_.notify_all();
      wait(hold, [&] { return started_ >= release_at_; });
      --waiting_reads_;
    } else {
      wait(hold, [&] { return started_ >= release_at_ || waiting_reads_ > 0; });
    }
  }

  void on_band(int32_t band, int32_t bands) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (pace_ != Pace::HAND_OVER_WAITS_FOR_THE_WORKER)
      return;
    workers_may_run_ = true;
    changed_.notify_all();
    if (band + 1 < bands)
      wait(hold, [&] { return furthest_worker_band_ >= band + 2 || finished_ == started_; });
  }

 private:
  struct Run {
    GThreadFunc func;
    gpointer data;
  };

  static gpointer run_worker(gpointer data);

  template <typename Ready>
  void wait(std::unique_lock<std::mutex> &hold, Ready ready) {
    // After one wait ran out, the case has failed: the rest runs free.
    if (!timed_out_ && !changed_.wait_for(hold, std::chrono::seconds(30), ready))
      timed_out_ = true;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Pace pace_ = Pace::FREE;
  int64_t band_file_bytes_ = 1;
  int release_at_ = 0;
  int started_ = 0, finished_ = 0, waiting_reads_ = 0;
  bool workers_may_run_ = true;
  int64_t furthest_worker_band_ = -1;
  bool timed_out_ = false;
  std::thread::id caller_;
};

Pacer pacer;

GThread *Pacer::start(const gchar *name, GThreadFunc func, gpointer data, GError **error) {
  auto *run = new Run{func, data};
  GThread *thread = g_thread_try_new(name, &Pacer::run_worker, run, error);
  if (thread == nullptr) {
    delete run;
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(pacer.mutex_);
  ++pacer.started_;
  pacer.changed_.notify_all();
  return thread;
}

gpointer Pacer::run_worker(gpointer data) {
  const Run run = *static_cast<Run *>(data);
  delete static_cast<Run *>(data);
  {
    std::unique_lock<std::mutex> hold(pacer.mutex_);
    pacer.wait(hold, [] { return pacer.workers_may_run_; });
  }
  run.func(run.data);
  std::lock_guard<std::mutex> hold(pacer.mutex_);
  ++pacer.finished_;
  pacer.changed_.notify_all();
  return nullptr;
}

class PacedInput : public FunctionInput {
 public:
  explicit PacedInput(int64_t size) : FunctionInput(size, [](int64_t i) { return uint8_t(i); }) {}
  int64_t read_at(void *buffer, size_t bytes, int64_t offset) const override {
    pacer.before_read(offset);
    return FunctionInput::read_at(buffer, bytes, offset);
  }
};

// A picture of one band starts no thread: nothing can be handed over while
// it decodes. Otherwise one starts at once, and more only while the
// calling thread waits for a band: none when the hand-over is slower than
// the decode, and when the decode is slower, as many as processors allow
// but never more than pieces can be under way (those of BAND_BUFFERS bands).
TEST(WorkerCount, WorkersStartAsTheHandOverWaitsForThem) {
  using Pace = Pacer::Pace;
  const struct {
    const char *what;
    Geometry g;
    int32_t band_rows, processors;
    Pace pace;
    int starts;
  } cases[] = {
      {"one band", geometry(64, 64, 2, 2), 128, 32, Pace::FREE, 0},
      {"a hand-over slower than the decode", geometry(64, 400, 1, 1), 20, 32,
       Pace::HAND_OVER_WAITS_FOR_THE_WORKER, 1},
      {"a slow decode, bands of one piece", geometry(64, 400, 1, 1), 20, 32,
       Pace::READS_WAIT_FOR_THE_STARTS, BAND_BUFFERS},
      {"a slow decode, bands of three pieces, 4 processors", geometry(8, 400, 3, 1), 8, 4,
       Pace::READS_WAIT_FOR_THE_STARTS, 3},
      {"a slow decode, bands of three pieces, 32 processors", geometry(8, 400, 3, 1), 8, 32,
       Pace::READS_WAIT_FOR_THE_STARTS, 3 * BAND_BUFFERS},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const PacedInput in(picture_bytes(c.g));
    BandPicture sink(picture_width(c.g), picture_height(c.g), 3, c.band_rows);
    const int32_t bands = (c.g.height * c.g.down + c.band_rows - 1) / c.band_rows;
    sink.on_band = [&](int32_t top, int32_t) { pacer.on_band(top / c.band_rows, bands); };
    pacer.reset(c.pace, int64_t{c.band_rows} * stored_row_bytes(c.g.width), c.starts);
    ASSERT_EQ(decode_parallel(in, c.g, ByteOrder::UYVY, 3, sink, false, c.processors,
                              &Pacer::start)
                  .status,
              DecodeStatus::DONE);
    EXPECT_FALSE(pacer.timed_out()) << "a paced event did not come within 30 s";
    EXPECT_EQ(pacer.started(), c.starts);
    EXPECT_TRUE(sink.complete());
  }
}

Bytes random_bytes(size_t count, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(count);
  for (uint8_t &v : b)
    v = uint8_t(gen());
  return b;
}

size_t file_bytes(const Geometry &g) { return size_t(picture_bytes(g)); }

BandPicture sink_for(const Geometry &g, int32_t band_rows = 128) {
  return BandPicture(picture_width(g), picture_height(g), BPP, band_rows);
}

// What the sequential decoder makes of the file.
Bytes sequential_pixels(const RawFormat &f, const InputFile &in, int32_t band_rows) {
  BandPicture sink = sink_for(f.geometry, band_rows);
  EXPECT_EQ(decode_sequential(in, f.geometry, f.order, BPP, sink, false).status,
            DecodeStatus::DONE);
  return sink.pixels();
}

// The decode of `l` from `in`, with progress when `interactive`.
DecodeResult decode(const InputFile &in, const Load &l, PixelSink &sink, bool interactive,
                    ThreadStarter starter = g_thread_try_new) {
  return decode_parallel(in, l.g, l.order, BPP, sink, interactive, l.processors, starter);
}

const RawFormat kFormats[] = {
    raw_format(40, 130, 1, 1, ByteOrder::UYVY),  // height not a multiple of 64
    raw_format(12, 64, 1, 1, ByteOrder::YUYV),
    raw_format(16, 70, 2, 2, ByteOrder::YUYV),   // HiRes matrix
    raw_format(10, 33, 3, 2, ByteOrder::UYVY),
    raw_format(7, 131, 1, 1, ByteOrder::UYVY),   // odd width
    raw_format(5, 66, 2, 2, ByteOrder::YUYV),
    raw_format(13, 70, 5, 5, ByteOrder::UYVY),   // 5 x 5, odd, sub-image edges inside bands
    raw_format(1, 3, 1, 1, ByteOrder::UYVY),
};

// Bands of tile heights with partial last bands, many more bands than
// buffers, and one band for the whole picture.
TEST(DecodeParallel, GivesTheReferencePixelsBandByBandFromTheCallingThread) {
  TempFiles tmp;
  uint32_t seed = 1;
  for (const RawFormat &f : kFormats) {
    const Geometry &g = f.geometry;
    const Bytes file = random_bytes(file_bytes(g), seed);
    const std::string path = tmp.write("r" + std::to_string(seed) + ".422", file);
    ++seed;
    const Bytes expected = rawyuv_test::reference_picture(file, g, f.order, BPP);
    const InputFile in = InputFile::open(path.c_str());
    for (const int32_t band_rows : {8, 64, 128}) {
      EXPECT_TRUE(sequential_pixels(f, in, band_rows) == expected);
      for (const int32_t processors : {2, 3, 4, 32}) {
        for (const bool interactive : {false, true}) {
          const Load l = with_processors(f, processors);
          SCOPED_TRACE(describe(l) + ", bands of " + std::to_string(band_rows) +
                       (interactive ? ", interactive" : ""));
          BandPicture sink = sink_for(g, band_rows);
          ASSERT_EQ(decode(in, l, sink, interactive).status, DecodeStatus::DONE);
          EXPECT_TRUE(sink.complete());
          EXPECT_TRUE(sink.pixels() == expected) << "pixels differ from the reference";
          EXPECT_EQ(sink.foreign_calls, 0) << "the sink was called from a worker thread";
          if (!interactive) {
            EXPECT_TRUE(sink.fractions.empty());
            continue;
          }
          ASSERT_EQ(sink.fractions.size(), sink.bands.size());
          for (size_t i = 1; i < sink.fractions.size(); ++i)
            EXPECT_LT(sink.fractions[i - 1], sink.fractions[i]);
          EXPECT_EQ(sink.fractions.back(), 1.0);
        }
      }
    }
  }
}

// Float pixels (the high-precision load) come out of both decoders as the
// float kernel makes them, over the same geometries, odd widths and
// matrices included.
TEST(DecodeParallel, BothDecodersGiveTheFloatKernelsPixelsInFloat) {
  TempFiles tmp;
  uint32_t seed = 100;
  for (const RawFormat &f : kFormats) {
    const Geometry &g = f.geometry;
    const Bytes file = random_bytes(file_bytes(g), seed);
    const std::string path = tmp.write("f" + std::to_string(seed) + ".422", file);
    ++seed;
    const Bytes expected = rawyuv_test::reference_picture(file, g, f.order, FLOAT_RGB_BPP);
    const InputFile in = InputFile::open(path.c_str());
    for (const int32_t processors : {1, 2, 4}) {
      const Load l = with_processors(f, processors);
      SCOPED_TRACE(describe(l));
      BandPicture sink(picture_width(g), picture_height(g), FLOAT_RGB_BPP, 64);
      const DecodeResult result =
          processors == 1 ? decode_sequential(in, g, f.order, FLOAT_RGB_BPP, sink, false)
                          : decode_parallel(in, g, f.order, FLOAT_RGB_BPP, sink, false,
                                            processors);
      ASSERT_EQ(result.status, DecodeStatus::DONE);
      EXPECT_TRUE(sink.complete());
      EXPECT_TRUE(sink.pixels() == expected) << "float pixels differ from the float kernel's";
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
    BandPicture sink(4, 1);
    ASSERT_EQ(decode(in, with_processors(geometry(4, 1, 1, 1), 2, order), sink, false).status,
              DecodeStatus::DONE);
    EXPECT_EQ(sink.pixels(), want);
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
  BandPicture sink(3, 3);
  ASSERT_EQ(decode(in, with_processors(geometry(3, 3, 1, 1), 2), sink, false).status,
            DecodeStatus::DONE);
  const Bytes grey = {100, 100, 100};
  const Bytes bluish = {100, 56, 255};  // Y 100, Cb 127, Cr 0
  const Bytes want[3][3] = {{grey, grey, grey}, {bluish, bluish, grey}, {grey, grey, grey}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      const auto at = sink.pixels().begin() + (y * 3 + x) * BPP;
      EXPECT_EQ(Bytes(at, at + BPP), want[y][x]) << "pixel (" << x << ", " << y << ")";
    }
}

// However slowly the bands are taken, no worker reads rows of a band more
// than BAND_BUFFERS - 1 bands below the one being handed over: the decode
// holds a few bands, not the picture.
TEST(DecodeParallel, WorkersRunAtMostAFewBandsAhead) {
  const Geometry g = geometry(16, 400, 1, 1);  // 100 bands of 4 rows
  const int64_t band_file_bytes = 4 * stored_row_bytes(g.width);
  for (const int32_t processors : {2, 8, 32}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    const FunctionInput in(picture_bytes(g), [](int64_t i) { return uint8_t(i * 7); });
    BandPicture sink = sink_for(g, 4);
    int64_t furthest_band_read = 0;
    sink.on_band = [&](int32_t top, int32_t) {
      const int32_t band = top / 4;
      for (const auto &[offset, bytes] : in.reads())
        furthest_band_read =
            std::max(furthest_band_read, (offset + int64_t(bytes) - 1) / band_file_bytes);
      EXPECT_LT(furthest_band_read, band + BAND_BUFFERS) << "when band " << band << " came";
      // A slow host: the workers would run on to the end if nothing held them.
      g_usleep(200);
    };
    {
      // A decode whose hold on the workers is wrong may wait forever: a
      // few hundred milliseconds are enough, also sanitized.
      const rawyuv_test::Deadline deadline(std::chrono::seconds(30),
                                           "the decode with " + std::to_string(processors) +
                                               " processors");
      ASSERT_EQ(decode(in, with_processors(g, processors), sink, false).status,
                DecodeStatus::DONE);
    }
    EXPECT_TRUE(sink.complete());
    EXPECT_EQ(furthest_band_read, 99);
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
    BandPicture sink = sink_for(l.g, 8);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const DecodeResult result = decode(missing, l, sink, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
    EXPECT_EQ(result.error_number, EBADF);
    EXPECT_TRUE(sink.bands.empty());
    EXPECT_TRUE(sink.fractions.empty());
  }
}

// Width 4, height 150: the file ends 10 rows into the second piece of the
// first sub-image (stored row 74), as when it shrinks after its size was
// checked. The decode fails; what it placed before is the file's, and
// nothing of the band the missing rows lie in or below. Side by side, the
// first band already lacks the second sub-image.
TEST(DecodeParallel, PieceCutShortFailsTheDecodeWhatWasPlacedIsTheFiles) {
  TempFiles tmp;
  const struct {
    RawFormat f;
    int64_t bands_at_most;
  } cases[] = {
      {raw_format(4, 150, 1, 2), 74 / 8},
      {raw_format(4, 150, 2, 1), 0},
  };
  for (const auto &c : cases) {
    const Bytes full = random_bytes(file_bytes(c.f.geometry), 77);
    const Bytes good = rawyuv_test::reference_picture(full, c.f.geometry, c.f.order, BPP);
    const size_t row_bytes = 8;
    const std::string cut =
        tmp.write("cut.422", Bytes(full.begin(), full.begin() + (64 + 10) * row_bytes));
    const InputFile in = InputFile::open(cut.c_str());
    for (const int32_t processors : {2, 3, 4}) {
      const Load l = with_processors(c.f, processors);
      SCOPED_TRACE(describe(l));
      BandPicture sink = sink_for(c.f.geometry, 8);
      testing::internal::CaptureStderr();
      const DecodeResult result = decode(in, l, sink, false);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller reports it";
      EXPECT_EQ(result.status, DecodeStatus::READ_FAILED);
      EXPECT_EQ(result.error_number, 0);
      EXPECT_LE(int64_t(sink.bands.size()), c.bands_at_most);
      const size_t placed = size_t(sink.rows_placed()) * size_t(picture_width(c.f.geometry)) * BPP;
      EXPECT_TRUE(std::equal(good.begin(), good.begin() + placed, sink.pixels().begin()));
    }
  }
}

// Starts the workers of even number; the others fail as g_thread_try_new
// fails, with an error.
GThread *start_even_workers(const gchar *name, GThreadFunc func, gpointer data, GError **error) {
  if (thread_calls.fetch_add(1) % 2 == 0)
    return g_thread_try_new(name, func, data, error);
  g_set_error_literal(error, G_THREAD_ERROR, G_THREAD_ERROR_AGAIN, "no more threads");
  return nullptr;
}

GThread *start_no_worker(const gchar *, GThreadFunc, gpointer, GError **error) {
  g_set_error_literal(error, G_THREAD_ERROR, G_THREAD_ERROR_AGAIN, "no more threads");
  return nullptr;
}

TEST(DecodeParallel, WorkThatWorkersWhichDidNotStartWouldHaveDoneIsStillDone) {
  TempFiles tmp;
  const RawFormat f = raw_format(10, 200, 2, 2, ByteOrder::YUYV);
  const Bytes file = random_bytes(file_bytes(f.geometry), 5);
  const Bytes expected = rawyuv_test::reference_picture(file, f.geometry, f.order, BPP);
  const InputFile in = InputFile::open(tmp.write("t.422", file).c_str());
  // When no worker starts, the calling thread decodes every piece and never
  // waits, so it tries no second one; which of the others are tried
  // depends on how often it waits.
  const struct {
    const char *what;
    ThreadStarter starter;
    int32_t processors;
    std::vector<int32_t> not_started;  // none: any odd ones
  } cases[] = {
      {"odd workers fail", start_even_workers, 5, {}},
      {"no worker starts", start_no_worker, 4, {0}},
      {"the only worker fails", start_no_worker, 2, {0}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    thread_calls = 0;
    BandPicture sink = sink_for(f.geometry, 16);
    testing::internal::CaptureStderr();
    const DecodeResult result = decode(in, with_processors(f, k.processors), sink, true, k.starter);
    ASSERT_EQ(result.status, DecodeStatus::DONE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller reports them";
    EXPECT_TRUE(sink.complete());
    EXPECT_TRUE(sink.pixels() == expected);
    EXPECT_EQ(sink.bands.size(), 25u);
    EXPECT_EQ(sink.fractions.back(), 1.0);
    std::vector<int32_t> not_started;
    for (const ThreadNotStarted &t : result.threads_not_started) {
      not_started.push_back(t.worker);
      EXPECT_EQ(t.reason, "no more threads");
      if (k.not_started.empty()) {
        EXPECT_EQ(t.worker % 2, 1) << "worker " << t.worker << " was started";
      }
    }
    if (!k.not_started.empty()) {
      EXPECT_EQ(not_started, k.not_started);
    }
  }
}

// Without pixels there is nothing to read: DONE, as from the sequential
// decoder. A picture GIMP cannot hold is NO_MEMORY, before anything is read.
TEST(DecodeParallel, PlacesNothingForNoPixelsAndRefusesPicturesGimpCannotHold) {
  const struct {
    Load load;
    DecodeStatus status;
  } cases[] = {
      {with_processors(geometry(0, 10, 1, 1), 4), DecodeStatus::DONE},
      {with_processors(geometry(10, -1, 1, 1), 4), DecodeStatus::DONE},
      {with_processors(geometry(10, 10, 0, 1), 4), DecodeStatus::DONE},
      {with_processors(geometry(300000, 10, 2, 1), 4), DecodeStatus::NO_MEMORY},
      {with_processors(geometry(2147483647, 2147483647, 5, 5), 4), DecodeStatus::NO_MEMORY},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(describe(c.load));
    const FunctionInput in(1 << 20, [](int64_t) { return uint8_t(0); });
    BandPicture sink(1, 1);
    EXPECT_EQ(decode(in, c.load, sink, true).status, c.status);
    if (c.status == DecodeStatus::DONE) {
      BandPicture sequential(1, 1);
      EXPECT_EQ(decode_sequential(in, c.load.g, c.load.order, BPP, sequential, true).status,
                DecodeStatus::DONE);
    }
    EXPECT_TRUE(in.reads().empty());
    EXPECT_TRUE(sink.bands.empty());
    EXPECT_TRUE(sink.fractions.empty());
  }
}

// A sink that throws while workers run ahead: the exception reaches the
// caller only after every worker has ended, none left using the decode's
// shared state.
TEST(DecodeParallel, ASinkThatThrowsLeavesNoWorkerRunning) {
  struct SinkFailure {};
  const Geometry g = geometry(64, 400, 1, 1);  // 20 bands of 20 rows
  for (const int32_t processors : {2, 32}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    const FunctionInput in(picture_bytes(g), [](int64_t i) { return uint8_t(i); });
    BandPicture sink = sink_for(g, 20);
    sink.on_band = [](int32_t top, int32_t) {
      if (top == 40)
        throw SinkFailure{};
    };
    pacer.reset(Pacer::Pace::FREE, 1, 0);
    EXPECT_THROW(decode_parallel(in, g, ByteOrder::UYVY, BPP, sink, false, processors,
                                 &Pacer::start),
                 SinkFailure);
    EXPECT_GE(pacer.started(), 1);
    EXPECT_EQ(pacer.finished(), pacer.started()) << "a worker outlived the decode";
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
// uses: bands of a picture 524288 pixels wide (192 MiB a band of 128 rows)
// cannot be had, the decoder says so without touching the sink, and it has
// freed what it made, since a picture of 100000 pixels wide is read right
// after. Its memory does not grow with the picture: one of 17 GiB of
// pixels needs its bands only.
TEST(DecodeParallelDeathTest, WithoutMemoryForTheBandsItDecodesNothingAndLeaksNothing) {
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
      int32_t band_rows() const override { return 128; }
      void put_band(const uint8_t *, int32_t, int32_t) override { ++calls; }
      void progress(double) override { ++calls; }
    } nothing;
    if (decode(none, with_processors(geometry(524288, 8192, 1, 1), 4), nothing, true).status !=
        DecodeStatus::NO_MEMORY)
      _exit(3);
    if (nothing.calls != 0)
      _exit(4);

    // Three bands of 37 MiB are there; the file is not.
    const DecodeResult result =
        decode(none, with_processors(geometry(100000, 60000, 1, 1), 2), nothing, false);
    if (result.status != DecodeStatus::READ_FAILED || result.error_number != EBADF)
      _exit(5);
    _exit(nothing.calls == 0 ? 0 : 6);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
