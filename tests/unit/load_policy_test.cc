// The load policy's decisions: which geometry a file is read with, what is
// refused before anything is created, which decoder runs, and what a shell
// prints and raises about it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/load/exact_values.h"
#include "core/load/load_policy.h"
#include "support/geometry.h"
#include "support/input_files.h"

using namespace rawyuv;

namespace {

using Bytes = std::vector<uint8_t>;
using rawyuv_test::geometry;
using rawyuv_test::MemoryInput;
using rawyuv_test::TempFiles;

// With GUESS_WINS a size that fits replaces the whole stored geometry, matrix included: 288 bytes
// turn 5x3 in 2 × 2 into 16x9 in 1 × 1. When nothing fits, the stored values stay. EXACT skips the
// guess, so the same 288 bytes leave 5x3 in 2 × 2 alone. Under both rules the values are brought
// into range: a negative side becomes 0 and a matrix count is held within 1 to 5, as -5 x 7 in 0 ×
// 100 becomes 0 x 7 in 1 × 5.
TEST(SettleGeometry, AKnownSizeWinsUnlessTheGeometryIsExact) {
  const struct {
    const char *what;
    Geometry given;
    int64_t bytes;
    SizeRule rule;
    Geometry settled;
    std::optional<GuessMiss> guess;  // none: not guessed
  } cases[] = {
      {"stored, size fits nothing", geometry(10, 4, 1, 1), 80, SizeRule::GUESS_WINS,
       geometry(10, 4, 1, 1), GuessMiss::NO_FIT},
      {"the guess replaces the stored matrix", geometry(5, 3, 2, 2), 288, SizeRule::GUESS_WINS,
       geometry(16, 9, 1, 1), GuessMiss::NONE},
      {"HiRes from the size", geometry(0, 0, 1, 1), 3840 * 2160 * 2, SizeRule::GUESS_WINS,
       geometry(1920, 1080, 2, 2), GuessMiss::NONE},
      {"nothing stored, not examined", geometry(0, 0, 1, 1), -1, SizeRule::GUESS_WINS,
       geometry(0, 0, 1, 1), GuessMiss::NOT_PLAUSIBLE},
      {"hostile record brought into range", geometry(-5, 7, 0, 100), 80, SizeRule::GUESS_WINS,
       geometry(0, 7, 1, 5), GuessMiss::NO_FIT},
      {"exact keeps a geometry a size would replace", geometry(5, 3, 2, 2), 288,
       SizeRule::EXACT, geometry(5, 3, 2, 2), std::nullopt},
      {"exact is brought into range too", geometry(8, -1, 9, 0), 288, SizeRule::EXACT,
       geometry(8, 0, 5, 1), std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const SettledGeometry s = settle_geometry(c.given, c.bytes, c.rule);
    EXPECT_EQ(s.geometry, c.settled);
    // Stops this test on a mismatch, because the check below reads the settled guess whenever the
    // case has one, and reading an empty optional is undefined.
    ASSERT_EQ(s.guess.has_value(), c.guess.has_value());
    if (c.guess) {
      EXPECT_EQ(s.guess->miss, *c.guess);
    }
  }
}

// The path is used only to open the file; the refusal gets the name to show as a separate
// argument. Passing "shown" proves that the message carries that name and not the temporary path.
// The reasons are compared in English, so the test needs the system's messages in that language.
TEST(InputRefusal, NamesWhatTheInputIsInsteadOfAFile) {
  TempFiles tmp;
  const std::string folder = tmp.path("folder");
  const std::string fifo = tmp.path("pipe");
  const std::string loop = tmp.path("loop");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A link that points to itself can never be resolved, which makes the open fail with ELOOP
  // without needing special rights.
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const struct {
    const char *what;
    std::string path;
    std::optional<GFileError> code;  // none: no refusal
    const char *message;
  } cases[] = {
      {"file", tmp.write("file", {1, 2}), std::nullopt, ""},
      {"missing", tmp.missing(), G_FILE_ERROR_NOENT,
       "Could not open 'shown' for reading: No such file or directory"},
      {"link loop", loop, G_FILE_ERROR_LOOP,
       "Could not open 'shown' for reading: Too many levels of symbolic links"},
      {"folder", folder, G_FILE_ERROR_ISDIR, "Could not open 'shown' for reading: Is a directory"},
      {"pipe", fifo, G_FILE_ERROR_FAILED, "Could not open 'shown' for reading: not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Reason> r = input_refusal(InputFile::open(c.path.c_str()), "shown");
    ASSERT_EQ(r.has_value(), c.code.has_value());
    if (!r)
      continue;
    EXPECT_EQ(r->code, *c.code);
    EXPECT_EQ(r->message, c.message);
  }
}

// The cases fix the order of the checks. 600000 × 1 pixels need 1,200,000 bytes and the file has
// 80, yet the message names GIMP's limit, so that limit is tested before the file size. A side of
// 0 gives NO_GEOMETRY and no refusal. The height in the message is that of the whole picture: 4x2
// in 2 × 2 is 8 × 4 pixels, hence height 4 and 64 bytes. Byte counts are grouped in thousands,
// pixel sides are not.
TEST(CheckLoad, RefusesWhatGimpOrTheFileCannotHold) {
  const struct {
    Geometry g;
    int64_t file_size;
    LoadVerdict verdict;
    const char *message;
  } cases[] = {
      {geometry(4, 2, 2, 2), 64, LoadVerdict::LOAD, ""},
      {geometry(0, 4, 1, 1), 80, LoadVerdict::NO_GEOMETRY, ""},
      {geometry(10, 0, 1, 1), 80, LoadVerdict::NO_GEOMETRY, ""},
      {geometry(4, 2, 2, 2), 63, LoadVerdict::REFUSED,
       "Could not open 'f.422' height: 4 larger than filesize / (width \u00d7 2): needs 64 bytes; "
       "the file has 63"},
      {geometry(4, 2, 1, 1), -1, LoadVerdict::REFUSED,
       "Could not open 'f.422' height: 2 larger than filesize / (width \u00d7 2): needs 16 bytes; "
       "the file's size is not known"},
      {geometry(3840, 2160, 1, 1), 1200000, LoadVerdict::REFUSED,
       "Could not open 'f.422' height: 2160 larger than filesize / (width \u00d7 2): needs "
       "16,588,800 bytes; the file has 1,200,000"},
      {geometry(600000, 1, 1, 1), 80, LoadVerdict::REFUSED,
       "Could not open 'f.422': a picture of 600000 \u00d7 1 pixels is larger than GIMP can hold "
       "(at most 524288 pixels each way)"},
      {geometry(2147483647, 2147483647, 5, 5), 80, LoadVerdict::REFUSED,
       "Could not open 'f.422': a picture of 10737418235 \u00d7 10737418235 pixels is larger than "
       "GIMP can hold (at most 524288 pixels each way)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.g.width << "x" << c.g.height << " in " << c.g.across
                                    << "x" << c.g.down << ", " << c.file_size << " bytes");
    const LoadCheck check = check_load(c.g, c.file_size, "f.422");
    EXPECT_EQ(check.verdict, c.verdict);
    // A reason is compared only for a refusal; the empty messages of the other rows are
    // placeholders.
    if (c.verdict == LoadVerdict::REFUSED) {
      EXPECT_EQ(check.reason.code, G_FILE_ERROR_INVAL);
      EXPECT_EQ(check.reason.message, c.message);
    }
  }
}

// Counts the pixels it is handed and ignores their values, so a test can tell whether the whole
// picture arrived. The counters are plain integers without a lock, so put_band must not run on two
// threads at once.
class CountingSink : public PixelSink {
 public:
  // Takes the width of the whole picture, not of a sub-image, because a band spans all sub-images
  // across.
  explicit CountingSink(int64_t width) : width_(width) {}
  int32_t band_rows() const override { return 64; }
  void put_band(const uint8_t *, int32_t, int32_t rows) override {
    // Multiplies by the rows actually delivered, not by band_rows: 130 rows come as 64, 64 and 2,
    // and at width 2 they add up to 260 pixels.
    pixels += width_ * rows;
    ++bands;
  }
  void progress(double) override {}
  int64_t pixels = 0;
  int bands = 0;

 private:
  int64_t width_;
};

// Has the signature of g_thread_try_new and fails as that does, with a null thread and the error
// filled in. The text matters, because the expected console line quotes it in brackets.
GThread *no_thread(const gchar *, GThreadFunc, gpointer, GError **error) {
  g_set_error_literal(error, G_THREAD_ERROR, G_THREAD_ERROR_AGAIN, "no more threads");
  return nullptr;
}

// Geometry 2 x 130 is three bands of 64 rows; 262145 across two
// sub-images is wider than GIMP holds, which the parallel decoder will not
// take on (as when the memory for its buffers is not there) while the
// sequential one still reads it.
TEST(LoadPixels, ChoosesTheDecoderByProcessorsAndFallsBackToOneThread) {
  // Takes 2 × 130 × 2 = 520 bytes. The cases with a file of 300 bytes hold 75 whole rows of 4
  // bytes, so they end inside the second band.
  const Geometry small = geometry(2, 130, 1, 1);
  const Geometry unplannable = geometry(262145, 1, 2, 1);
  const struct {
    const char *what;
    Geometry g;
    int32_t processors;
    int64_t file_bytes;
    ThreadStarter starter;
    Decoder decoder;
    // Set only when the parallel decoder gave up and the sequential one took over. A worker that
    // fails to start is no such case: the decoder stays PARALLEL, and the main thread decodes that
    // worker's rows.
    bool fell_back;
    DecodeStatus status;
    std::vector<std::string> lines;
  } cases[] = {
      {"one processor", small, 1, 520, g_thread_try_new, Decoder::SEQUENTIAL, false,
       DecodeStatus::DONE, {}},
      {"two processors", small, 2, 520, g_thread_try_new, Decoder::PARALLEL, false,
       DecodeStatus::DONE, {}},
      {"thirty-two processors", small, 32, 520, g_thread_try_new, Decoder::PARALLEL, false,
       DecodeStatus::DONE, {}},
      {"a worker that does not start", small, 2, 520, no_thread, Decoder::PARALLEL, false,
       DecodeStatus::DONE,
       {"could not start decoder thread 0 (no more threads); its rows are decoded on the main "
        "thread\n"}},
      {"no memory for the whole picture", unplannable, 4, 262145 * 4, g_thread_try_new,
       Decoder::SEQUENTIAL, true, DecodeStatus::DONE,
       {"not enough memory to decode 'f.422' on several threads; decoding it on one\n"}},
      {"sequential, the file ended", small, 1, 300, g_thread_try_new, Decoder::SEQUENTIAL, false,
       DecodeStatus::READ_FAILED, {"a stored row could not be read\n"}},
      {"parallel, the file ended", small, 3, 300, g_thread_try_new, Decoder::PARALLEL, false,
       DecodeStatus::READ_FAILED, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const MemoryInput in(Bytes(size_t(c.file_bytes), 0x80));
    CountingSink sink(picture_width(c.g));
    const LoadSettings settings{c.g, ByteOrder::UYVY, c.processors};
    testing::internal::CaptureStderr();
    // The thread starter is passed in, which lets a case make thread creation fail without
    // exhausting the system.
    const LoadOutcome outcome = load_pixels(in, settings, 3, sink, false, c.starter);
    // The decoders' messages must travel in the outcome, where load_console_lines picks them up
    // below; nothing may reach stderr during the load.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the shell prints";
    EXPECT_EQ(outcome.decoder, c.decoder);
    EXPECT_EQ(outcome.parallel_lacked_memory, c.fell_back);
    EXPECT_EQ(outcome.result.status, c.status);
    // A failed read may leave any number of bands delivered, so the pixel count is checked only
    // for a finished load.
    if (c.status == DecodeStatus::DONE) {
      EXPECT_EQ(sink.pixels, picture_width(c.g) * picture_height(c.g));
    }
    EXPECT_EQ(load_console_lines(outcome, "f.422"), c.lines);
  }
}

// For a failed read the error number decides: 0 means that no call failed and the file simply
// ended, while another value gives the matching GFileError code and the system's own text. The
// memory message describes one band of the whole picture, so 640 in two sub-images across becomes
// 1280.
TEST(LoadFailure, SaysWhyTheLoadFailed) {
  const struct {
    DecodeStatus status;
    int error_number;
    GFileError code;
    const char *message;
  } cases[] = {
      {DecodeStatus::READ_FAILED, 0, G_FILE_ERROR_FAILED,
       "Could not read 'f.422': the file ended before the whole picture was read"},
      {DecodeStatus::READ_FAILED, EIO, G_FILE_ERROR_IO, "Could not read 'f.422': Input/output error"},
      {DecodeStatus::NO_MEMORY, 0, G_FILE_ERROR_NOMEM,
       "Could not open 'f.422': not enough memory for a band of 1280 \u00d7 64 pixels"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    // The last value is the band's row count, which returns as the 64 in the memory message.
    const LoadOutcome outcome{{c.status, c.error_number, {}}, Decoder::SEQUENTIAL, false, 64};
    const Reason r = load_failure(outcome, geometry(640, 480, 2, 1), "f.422");
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
  }
}

}  // namespace

// Exact values are refused where settle_geometry would quietly adjust them: a height of -3 is an
// error here and doesn't become 0, and 6 sub-images are not cut to 5. Each message repeats both
// values of the offending pair, so the caller sees what was passed. No file size is involved, so
// these checks can't tell whether the picture fits the file.
TEST(ExactValues, RefusesWhatNoLoadReadsAndSaysWhich) {
  const struct {
    Geometry g;
    int32_t raw_type;
    const char *message;  // nullptr: accepted
  } cases[] = {
      {geometry(3840, 2160, 1, 1), 0, nullptr},
      {geometry(1, 1, 5, 5), 1, nullptr},
      {geometry(0, 600, 1, 1), 0,
       "Could not open 'f.422': width and height must be 1 or more, not 0 \u00d7 600"},
      {geometry(800, -3, 2, 2), 0,
       "Could not open 'f.422': width and height must be 1 or more, not 800 \u00d7 -3"},
      {geometry(8, 6, 6, 1), 0,
       "Could not open 'f.422': subimages-x and subimages-y must be 1 to 5, not 6 \u00d7 1"},
      {geometry(8, 6, 1, 0), 0,
       "Could not open 'f.422': subimages-x and subimages-y must be 1 to 5, not 1 \u00d7 0"},
      {geometry(8, 6, 1, 1), 2,
       "Could not open 'f.422': raw-type must be 0 (UYVY) or 1 (YUYV), not 2"},
      {geometry(8, 6, 1, 1), -1,
       "Could not open 'f.422': raw-type must be 0 (UYVY) or 1 (YUYV), not -1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.g.width << "x" << c.g.height << " in " << c.g.across
                                    << "x" << c.g.down << ", raw-type " << c.raw_type);
    const std::optional<Reason> r = exact_values_refusal(c.g, c.raw_type, "f.422");
    ASSERT_EQ(r.has_value(), c.message != nullptr);
    // An accepted case has a null message, and comparing a std::string with a null pointer is
    // undefined, so the texts are compared only when there is a refusal.
    if (r) {
      EXPECT_EQ(r->code, G_FILE_ERROR_INVAL);
      EXPECT_EQ(r->message, c.message);
    }
  }
}

TEST(ExactValues, NothingKeptSaysWhatToDoInstead) {
  const Reason r = nothing_kept_refusal("f.422");
  EXPECT_EQ(r.code, G_FILE_ERROR_INVAL);
  EXPECT_EQ(r.message, "Could not open 'f.422': no geometry is kept from an earlier interactive "
                       "load; give it with RUN-NONINTERACTIVE");
}

// The first argument is the requested count, the second the host's default. A positive request is
// kept even when it differs from the default, as 3 is against 6. The ceiling of 32 holds for both:
// a request of 33 and a default of 99 each give 32.
TEST(ExactValues, ProcessorsZeroOrBelowMeanTheHostDefault) {
  EXPECT_EQ(exact_processors(0, 6), 6);
  EXPECT_EQ(exact_processors(-4, 6), 6);
  EXPECT_EQ(exact_processors(0, 99), 32);
  EXPECT_EQ(exact_processors(3, 6), 3);
  EXPECT_EQ(exact_processors(33, 6), 32);
}
