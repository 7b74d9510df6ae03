// Faults in a real GIMP: inputs that are folders, empty files and pipes, a
// file that shrinks between the size check and the read (the load fails), a sparse file of
// more than 4 GiB on both decoders, saves onto a folder and with hostile
// stored records. Each case checks the status and message GIMP gets and
// that nothing is lost: a load leaves its input as it was, a refused save
// leaves the target as it was.
//
// All cases run in ONE start of GIMP (see harness/gimp_batch.h). The shim
// helper/shrink_on_read.cc is preloaded into this GIMP and its plug-ins; it
// cuts only the files this test names to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libgimp/gimp.h>

#include "harness/gimp_batch.h"
#include "harness/outcome_checks.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"
#include "support/param_names.h"

namespace {

using namespace rawyuv_test;
namespace fs = std::filesystem;

using rawyuv_test::operator<<;

constexpr char kLoadFailed[] = "Procedure execution of file-raw-yuv-422-load failed";
constexpr char kSaveFailed[] = "Procedure execution of file-raw-yuv-422-save failed";

// --- What an input looks like on disk. -------------------------------------
// Type, size, modification and change times and the bytes (the first MiB of
// a larger file, whose change time shows any write beyond it); a folder
// with each of its entries. Equal before and after a call: the call left
// it alone.

constexpr off_t kHashedBytes = 1 << 20;

uint64_t fnv1a(const Bytes &bytes) {
  uint64_t h = 1469598103934665603ULL;
  for (const uint8_t b : bytes)
    h = (h ^ b) * 1099511628211ULL;
  return h;
}

std::string snapshot(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return "missing";
  std::ostringstream out;
  out << "size=" << st.st_size << " mtime=" << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec
      << " ctime=" << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec;
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    out << " folder {";
    for (const std::string &name : names)
      out << " " << name << ": " << snapshot(path + "/" + name) << ";";
    out << " }";
  } else if (S_ISREG(st.st_mode)) {
    Bytes head(size_t(std::min<off_t>(st.st_size, kHashedBytes)));
    const int fd = open(path.c_str(), O_RDONLY);
    const bool read_all = fd >= 0 && pread(fd, head.data(), head.size(), 0) == ssize_t(head.size());
    if (fd >= 0)
      close(fd);
    out << " file " << (read_all ? std::to_string(fnv1a(head)) : "unreadable");
  } else if (S_ISFIFO(st.st_mode)) {
    out << " pipe";
  } else {
    out << " other";
  }
  return out.str();
}

// Snapshots of the inputs and targets, taken when the cases are made.
std::map<std::string, std::string> g_before;

void remember(const std::string &path) { g_before[path] = snapshot(path); }

::testing::AssertionResult left_alone(const std::string &path) {
  const std::string now = snapshot(path);
  if (now == g_before[path])
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " changed:\n  before: " << g_before[path]
                                       << "\n  after:  " << now;
}

constexpr char kPrecious[] = "precious";
const Bytes kPreciousBytes(kPrecious, kPrecious + sizeof kPrecious - 1);

// --- Loads of things that are no picture file. -----------------------------

enum class Input { FOLDER, EMPTY, PIPE };

struct RefusedLoad {
  const char *name;
  Input input;
  int processors;                  // of the stored 4 x 2 record; 0: nothing stored
  const char *message;             // nullptr: no message; "%s" is the path
  std::vector<const char *> lines; // console lines that must appear
};

constexpr char kNotExamined1[] = "file:%s:";
constexpr char kNotExamined2[] = "  file does not exist or is not readable.";
constexpr char kTooSmall[] =
    "Could not open '%s' height: 2 larger than filesize / (width * 2): needs 16 bytes; the "
    "file has 0";

constexpr char kIsAFolder[] = "Could not open '%s' for reading: Is a directory";
constexpr char kNotAFile[] = "Could not open '%s' for reading: not a regular file";

// Nothing stored: no size gives a geometry, so there is nothing to load. A
// folder or a pipe is refused first, saying what it is.
const RefusedLoad kRefusedNothingStored[] = {
    {"folder-nothing-stored", Input::FOLDER, 0, kIsAFolder,
     {kNotExamined1, kNotExamined2,
      "file size:-1 bytes is not plausible (failed to guess width/height)"}},
    {"empty-nothing-stored", Input::EMPTY, 0, nullptr,
     {"file size:0 bytes is not plausible (failed to guess width/height)"}},
    {"pipe-nothing-stored", Input::PIPE, 0, kNotAFile,
     {"file size:0 bytes is not plausible (failed to guess width/height)"}},
};

// A stored geometry on either decoder: refused before any image exists, at
// the load's one open, which never waits for a pipe's writer.
const RefusedLoad kRefusedStored[] = {
    {"folder-stored-sequential", Input::FOLDER, 1, kIsAFolder, {kNotExamined1, kNotExamined2}},
    {"folder-stored-parallel", Input::FOLDER, 4, kIsAFolder, {kNotExamined1, kNotExamined2}},
    {"empty-stored-sequential", Input::EMPTY, 1, kTooSmall, {}},
    {"empty-stored-parallel", Input::EMPTY, 4, kTooSmall, {}},
    {"pipe-stored-parallel", Input::PIPE, 4, kNotAFile, {}},
};

// An interactive load opens its input before anything else, and the load
// dialog's preview reads it while the dialog runs: a folder or a pipe is
// refused at that open, before the dialog, and the open never waits for a
// writer.
struct InteractiveLoad {
  const char *name;
  Input input;
  const char *reason;
};
const InteractiveLoad kInteractive[] = {
    {"folder-interactive", Input::FOLDER, "Is a directory"},
    {"pipe-interactive", Input::PIPE, "not a regular file"},
};

std::string input_path(const GimpBatch &gimp, const RefusedLoad &c) {
  return raw_path(gimp, c.name);
}

void make_input(const std::string &path, Input input) {
  switch (input) {
    case Input::FOLDER:
      // A folder holding a raw file that must stay as it is.
      if (mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make the folder " + path);
      write_file(path + "/inside.422", random_bytes(80, 7));
      break;
    case Input::EMPTY:
      write_file(path, {});
      break;
    case Input::PIPE:
      if (mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("cannot make the pipe " + path);
      break;
  }
  remember(path);
}

// --- A sparse file of more than 4 GiB. --------------------------------------
// 2^32 + 614400 bytes: its low 32 bits are the size of a 640 x 480 picture,
// so a size cut to 32 bits would load that instead of the stored 32 x 130.

constexpr long long kSparseBytes = (1LL << 32) + 614400;
const RawFormat kSparseFile = raw_format(32, 130, 1, 1, UYVY);

struct SparseLoad {
  const char *name;
  int processors;
};
const SparseLoad kSparse[] = {{"sparse-4gib-sequential", 1}, {"sparse-4gib-parallel", 4}};

void make_sparse_file(const std::string &path, const Bytes &head, long long size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot create " + path);
  const bool ok = ftruncate(fd, size) == 0 &&
                  pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size());
  if (close(fd) != 0 || !ok)
    throw std::runtime_error("cannot make a sparse file of " + std::to_string(size) +
                             " bytes at " + path);
}

// --- A file that shrinks after the size check. -----------------------------
// 40 x 150 (jobs of rows 0-63, 64-127 and 128-149 on the parallel path), cut
// to 70 whole rows and 30 bytes of row 70.

const RawFormat kShrinkFile = raw_format(40, 150, 1, 1, UYVY);
constexpr int kRowBytes = 40 * 2;
constexpr int kWholeRowsLeft = 70;
constexpr long kCutBytes = kWholeRowsLeft * kRowBytes + 30;

struct ShrinkLoad {
  const char *name;
  int processors;
  int fread_failures;  // "fread failed" lines
};
const ShrinkLoad kShrink[] = {
    // The sequential decoder stops at the first row it lacks.
    {"shrinks-sequential", 1, 1},
    // The workers' short read says nothing; the load's error does.
    {"shrinks-parallel", 4, 0},
};

// --- Saves. ----------------------------------------------------------------

constexpr char kNoDisplay[] =
    "Procedure execution of file-raw-yuv-422-save failed: "
    "Could not open a display for the dialog of '%s'; without one, call with "
    "RUN-NONINTERACTIVE or RUN-WITH-LAST-VALS";

// Last values from a stored block that is not 28 bytes long: ignored, so
// there are no valid last values and the dialog would be needed.
struct RefusedSave {
  const char *name;
  size_t block_bytes;
  const char *line;
};
const RefusedSave kRefusedSaves[] = {
    {"last-values-save-block-27-bytes", 27,
     "file-raw-yuv-422-save: ignoring stored values of 27 bytes (expected 28)"},
    {"last-values-save-block-29-bytes", 29,
     "file-raw-yuv-422-save: ignoring stored values of 29 bytes (expected 28)"},
};
// The block begins with a record that would otherwise be used.
const RawYuvVals kUsableSaveRecord = record(1, 1, 0, 0, 2, 3, 1);

// Last values from hostile records: brought into range and written. 12 x 6
// is no known shape, so no guessed matrix takes over.
struct HostileSave {
  const char *name;
  RawYuvVals stored;
  int width, height;
  RawFormat written;
  uint32_t seed;
};
const HostileSave kHostileSaves[] = {
    {"last-values-save-type-negative", record(1, 1, 0, 0, 2, 1, -5), 12, 6,
     raw_format(6, 6, 2, 1, UYVY), 101},
    {"last-values-save-type-and-counts-int32-min", record(1, 1, 0, 0, -3, INT32_MIN, INT32_MIN),
     12, 6, raw_format(12, 6, 1, 1, UYVY), 102},
    // Width, height and processors play no part in a save.
    {"last-values-save-hostile-size-fields", record(1, -7, -1, INT32_MAX, 2, 3, 1), 12, 6,
     raw_format(6, 2, 2, 3, YUYV), 103},
};

constexpr char kFolderSave[] = "save-onto-folder";

// --- The one GIMP run. -------------------------------------------------------

std::map<std::string, Bytes> g_inputs;
std::map<std::string, Picture> g_pictures;

std::string input_ppm(const GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".in.ppm");
}

void add_refused_load(GimpBatch &gimp, const RefusedLoad &c) {
  make_input(input_path(gimp, c), c.input);
  const std::string store =
      c.processors == 0 ? "" : store_record(LOAD, record(1, c.processors, 4, 2, 1, 1, 0)) + "\n  ";
  gimp.add_case(c.name, store + load_and_export("RUN-NONINTERACTIVE", input_path(gimp, c),
                                                ppm_path(gimp, c.name)));
}

void add_cases(GimpBatch &gimp) {
  // Nothing stored yet.
  for (const RefusedLoad &c : kRefusedNothingStored)
    add_refused_load(gimp, c);

  for (const RefusedLoad &c : kRefusedStored)
    add_refused_load(gimp, c);

  for (const InteractiveLoad &c : kInteractive) {
    make_input(raw_path(gimp, c.name), c.input);
    gimp.add_case(c.name, load_and_export("RUN-INTERACTIVE", raw_path(gimp, c.name),
                                          ppm_path(gimp, c.name)));
  }

  for (const SparseLoad &c : kSparse) {
    g_inputs[c.name] = random_raw_file(kSparseFile.geometry, 111);
    const std::string file = raw_path(gimp, c.name);
    make_sparse_file(file, g_inputs[c.name], kSparseBytes);
    remember(file);
    const Geometry &g = kSparseFile.geometry;
    gimp.add_case(c.name, store_record(LOAD, record(1, c.processors, g.width, g.height, 1, 1, 0)) +
                              "\n  " +
                              load_and_export("RUN-WITH-LAST-VALS", file, ppm_path(gimp, c.name)));
  }

  std::string shrinking;
  for (const ShrinkLoad &c : kShrink) {
    g_inputs[c.name] = random_raw_file(kShrinkFile.geometry, 121);
    const std::string file = raw_path(gimp, c.name);
    write_file(file, g_inputs[c.name]);
    shrinking += (shrinking.empty() ? "" : ":") + file;
    const Geometry &g = kShrinkFile.geometry;
    gimp.add_case(c.name, store_record(LOAD, record(1, c.processors, g.width, g.height, 1, 1, 0)) +
                              "\n  " +
                              load_and_export("RUN-WITH-LAST-VALS", file, ppm_path(gimp, c.name)));
  }
  const char *preloaded = getenv("LD_PRELOAD");
  gimp.set_env("LD_PRELOAD", std::string(RAWYUV_SHRINK_SHIM) +
                                 (preloaded != nullptr && *preloaded != '\0'
                                      ? ":" + std::string(preloaded)
                                      : ""));
  gimp.set_env("RAWYUV_SHRINK_FILE", shrinking);
  gimp.set_env("RAWYUV_SHRINK_TO", std::to_string(kCutBytes));

  // Saves.
  {
    const std::string folder = raw_path(gimp, kFolderSave);
    if (mkdir(folder.c_str(), 0755) != 0)
      throw std::runtime_error("cannot make the folder " + folder);
    write_file(folder + "/inside.422", kPreciousBytes);
    remember(folder);
    g_pictures[kFolderSave] = random_picture(8, 6, 131);
    write_ppm(input_ppm(gimp, kFolderSave), g_pictures[kFolderSave]);
    gimp.add_case(kFolderSave,
                  save_ppm("RUN-NONINTERACTIVE", input_ppm(gimp, kFolderSave), folder, 0, 1, 1));
  }

  for (const RefusedSave &c : kRefusedSaves) {
    const std::string target = raw_path(gimp, c.name);
    write_file(target, kPreciousBytes);
    remember(target);
    write_ppm(input_ppm(gimp, c.name), random_picture(8, 6, 132));
    Bytes block = record_bytes(kUsableSaveRecord);
    block.resize(c.block_bytes, 0);
    gimp.add_case(c.name, store_bytes(SAVE, block) + "\n  " +
                              save_ppm("RUN-WITH-LAST-VALS", input_ppm(gimp, c.name), target, 0,
                                       1, 1));
  }

  for (const HostileSave &c : kHostileSaves) {
    g_pictures[c.name] = random_picture(c.width, c.height, c.seed);
    write_ppm(input_ppm(gimp, c.name), g_pictures[c.name]);
    gimp.add_case(c.name, store_record(SAVE, c.stored) + "\n  " +
                              save_ppm("RUN-WITH-LAST-VALS", input_ppm(gimp, c.name),
                                       raw_path(gimp, c.name), 0, 1, 1));
  }
}

class FaultsInGimp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gimp(); }
  static GimpBatch &gimp() { return shared_batch("faults", add_cases); }
  static const CaseOutcome &outcome(const std::string &name) { return gimp().result(name); }
};

// --- Refused loads. -----------------------------------------------------------

class RefusedLoadTest : public FaultsInGimp, public ::testing::WithParamInterface<RefusedLoad> {};

TEST_P(RefusedLoadTest, FailsWithoutImageAndLeavesTheInputAlone) {
  const RefusedLoad &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  const std::string path = input_path(gimp(), c);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, c.message == nullptr ? std::string(kLoadFailed)
                                          : std::string(kLoadFailed) + ": " + fill(c.message, path));
  EXPECT_EQ(o.int_fact("images"), 0);
  for (const char *line : c.lines) {
    EXPECT_TRUE(o.printed(fill(line, path))) << "missing line '" << fill(line, path) << "'\n"
                                             << o.describe();
  }
  EXPECT_FALSE(o.printed_containing("fread failed")) << o.describe();
  EXPECT_FALSE(file_exists(ppm_path(gimp(), c.name)));
  EXPECT_TRUE(left_alone(path));
}

INSTANTIATE_TEST_SUITE_P(NothingStored, RefusedLoadTest,
                         ::testing::ValuesIn(kRefusedNothingStored), param_name<RefusedLoad>);
INSTANTIATE_TEST_SUITE_P(Stored, RefusedLoadTest, ::testing::ValuesIn(kRefusedStored),
                         param_name<RefusedLoad>);

class InteractiveLoadTest : public FaultsInGimp,
                            public ::testing::WithParamInterface<InteractiveLoad> {};

TEST_P(InteractiveLoadTest, IsRefusedAtTheOpenWithTheReason) {
  const InteractiveLoad &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  const std::string path = raw_path(gimp(), c.name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, std::string(kLoadFailed) + ": Could not open '" + path +
                         "' for reading: " + c.reason);
  EXPECT_EQ(o.int_fact("images"), 0);
  EXPECT_TRUE(left_alone(path));
}

INSTANTIATE_TEST_SUITE_P(Faults, InteractiveLoadTest, ::testing::ValuesIn(kInteractive),
                         param_name<InteractiveLoad>);

// --- Loads of files that change or are very large. ------------------------------

class SparseLoadTest : public FaultsInGimp, public ::testing::WithParamInterface<SparseLoad> {};

TEST_P(SparseLoadTest, LoadsTheStoredGeometryFromTheStartOfTheFile) {
  const SparseLoad &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  expect_loaded_image(o, kSparseFile.geometry.width, kSparseFile.geometry.height);
  EXPECT_TRUE(o.printed("file size:" + std::to_string(kSparseBytes) +
                        " bytes is not plausible (failed to guess width/height)"))
      << o.describe();
  EXPECT_TRUE(same_pixels(decode_expected(g_inputs[c.name], kSparseFile),
                          read_ppm(ppm_path(gimp(), c.name))));
  EXPECT_FALSE(o.printed_containing("fread failed")) << o.describe();
  EXPECT_TRUE(left_alone(raw_path(gimp(), c.name)));
}

INSTANTIATE_TEST_SUITE_P(Faults, SparseLoadTest, ::testing::ValuesIn(kSparse),
                         param_name<SparseLoad>);

class ShrinkLoadTest : public FaultsInGimp, public ::testing::WithParamInterface<ShrinkLoad> {};

// A picture with rows the file no longer gives is not the file's picture:
// the load fails, says why, and leaves no image.
TEST_P(ShrinkLoadTest, FailsSayingTheFileEndedEarlyAndLeavesNoImage) {
  const ShrinkLoad &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  const Bytes &original = g_inputs[c.name];
  const std::string file = raw_path(gimp(), c.name);
  // The shim did cut the file, and the load wrote nothing to it.
  EXPECT_TRUE(same_bytes(Bytes(original.begin(), original.begin() + kCutBytes), read_file(file)));
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, std::string(kLoadFailed) + ": Could not read '" + file +
                         "': the file ended before the whole picture was read");
  EXPECT_EQ(o.int_fact("images"), 0);
  EXPECT_FALSE(file_exists(ppm_path(gimp(), c.name)));
  const long failures = std::count(o.console.begin(), o.console.end(), "fread failed");
  EXPECT_EQ(failures, c.fread_failures) << o.describe();
}

INSTANTIATE_TEST_SUITE_P(Faults, ShrinkLoadTest, ::testing::ValuesIn(kShrink),
                         param_name<ShrinkLoad>);

// --- Saves. ---------------------------------------------------------------------

TEST_F(FaultsInGimp, SaveOntoAFolderFailsAndLeavesTheFolderAlone) {
  const CaseOutcome &o = outcome(kFolderSave);
  const std::string folder = raw_path(gimp(), kFolderSave);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, std::string(kSaveFailed) + ": Could not open '" + folder +
                         "' for writing: Is a directory");
  EXPECT_TRUE(same_bytes(kPreciousBytes, read_file(folder + "/inside.422")));
  EXPECT_TRUE(left_alone(folder));
}

class RefusedSaveTest : public FaultsInGimp, public ::testing::WithParamInterface<RefusedSave> {};

TEST_P(RefusedSaveTest, IgnoresTheBlockFailsAndLeavesTheTargetAlone) {
  const RefusedSave &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  const std::string target = raw_path(gimp(), c.name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, fill(kNoDisplay, target));
  EXPECT_TRUE(o.printed(c.line)) << c.line << "\n" << o.describe();
  EXPECT_TRUE(same_bytes(kPreciousBytes, read_file(target)));
  EXPECT_TRUE(left_alone(target));
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedSaveTest, ::testing::ValuesIn(kRefusedSaves),
                         param_name<RefusedSave>);

class HostileSaveTest : public FaultsInGimp, public ::testing::WithParamInterface<HostileSave> {};

TEST_P(HostileSaveTest, WritesWithTheRecordBroughtIntoRange) {
  const HostileSave &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_TRUE(same_bytes(encode_expected(g_pictures[c.name], c.written),
                         read_file(raw_path(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileSaveTest, ::testing::ValuesIn(kHostileSaves),
                         param_name<HostileSave>);

}  // namespace
