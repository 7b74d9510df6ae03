// Loading raw 4:2:2 files in a real GIMP: guessed and stored geometry, the
// sub-image matrix, byte orders, odd widths, refused and hostile settings,
// missing and very large files.
//
// All cases of this file run in ONE start of GIMP (see harness/gimp_batch.h):
// the first test to run builds every input and one script for all cases,
// GIMP runs it once, and each TEST then checks the outcome of its own case.
// Cases that need nothing stored come first in the script, because the
// values a case stores stay in GIMP for the rest of the run.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <ostream>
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

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;

// gtest names a failing case by its name rather than by its bytes.
using rawyuv_test::operator<<;

constexpr char kNoMessage[] = "Procedure execution of file-raw-yuv-422-load failed";

std::string with_message(const std::string &message) {
  return std::string(kNoMessage) + ": " + message;
}

// --- Files whose size alone gives the geometry (nothing stored). ---------

struct GuessedLoad {
  const char *name;
  RawFormat file;  // what the file is made as, which the guess must find
  uint32_t seed;
};

const GuessedLoad kGuessed[] = {
    {"table-640x480", raw_format(640, 480, 1, 1, UYVY), 11},
    {"shape-4to3-8x6", raw_format(8, 6, 1, 1, UYVY), 12},
    {"shape-16to9-32x18", raw_format(32, 18, 1, 1, UYVY), 13},
    {"hires-2x2-of-640x480", raw_format(640, 480, 2, 2, UYVY), 14},
};

// --- Loads with a record stored in GIMP. ---------------------------------

struct StoredLoad {
  const char *name;
  const char *mode;     // Script-Fu run mode
  RawYuvVals stored;    // the record a script stored
  size_t file_bytes;    // random bytes
  PerHost<RawFormat> used;  // the geometry and byte order the picture must show
  uint32_t seed;
  OnHosts hosts = {};
};

const StoredLoad kStored[] = {
    // 80 bytes fit no known size or shape: the stored geometry decides.
    {"last-values-10x4", "RUN-WITH-LAST-VALS", record(1, 1, 10, 4, 1, 1, 0), 80,
     raw_format(10, 4, 1, 1, UYVY), 21},
    {"noninteractive-stored-yuyv", "RUN-NONINTERACTIVE", record(1, 1, 10, 4, 1, 1, 1), 80,
     raw_format(10, 4, 1, 1, YUYV), 22},
    // 288 bytes are 16 x 9: the guess wins over the stored 5 x 3 in 2 x 2,
    // the stored byte order still applies.
    {"guess-wins-stored-type-applies", "RUN-WITH-LAST-VALS", record(1, 1, 5, 3, 2, 2, 1), 288,
     raw_format(16, 9, 1, 1, YUYV), 23},
    {"hires-2x2-stored-yuyv", "RUN-WITH-LAST-VALS", record(1, 1, 4, 2, 2, 2, 1), 64,
     raw_format(4, 2, 2, 2, YUYV), 24},
    // Bytes after the picture are ignored.
    {"one-byte-longer-than-picture", "RUN-WITH-LAST-VALS", record(1, 1, 4, 2, 2, 2, 0), 65,
     raw_format(4, 2, 2, 2, UYVY), 25},
    {"odd-width-uyvy-5x2", "RUN-NONINTERACTIVE", record(1, 1, 5, 2, 1, 1, 0), 20,
     raw_format(5, 2, 1, 1, UYVY), 26},
    {"odd-width-yuyv-7x3", "RUN-NONINTERACTIVE", record(1, 1, 7, 3, 1, 1, 1), 42,
     raw_format(7, 3, 1, 1, YUYV), 27},
    {"odd-subimage-width-2x2-of-3x2", "RUN-NONINTERACTIVE", record(1, 1, 3, 2, 2, 2, 0), 48,
     raw_format(3, 2, 2, 2, UYVY), 28},
    // Records no interactive run writes, brought into range. GIMP 3 drops
    // kept values out of an argument's range and takes its default.
    {"hostile-counts-0-and-100", "RUN-WITH-LAST-VALS", record(1, 1, 4, 2, 0, 100, 0), 80,
     {raw_format(4, 2, 1, 5, UYVY), raw_format(4, 2, 1, 1, UYVY)}, 29},
    {"hostile-processors-negative-type-7", "RUN-WITH-LAST-VALS", record(1, -7, 10, 4, 1, 1, 7),
     80, raw_format(10, 4, 1, 1, UYVY), 30},
    {"hostile-processors-1000-valid-0", "RUN-NONINTERACTIVE", record(0, 1000, 10, 4, 1, 1, 1), 80,
     raw_format(10, 4, 1, 1, YUYV), 31, refused_by_gimp3("has value 1000 out of range: 1 to 32")},
};

// --- Loads that must fail, with nothing left behind. ---------------------

enum class Store { NOTHING, RECORD, FIRST_27_BYTES, RECORD_AND_ONE_BYTE };

struct FailedLoad {
  const char *name;
  Store store;
  RawYuvVals stored;
  long file_bytes;                   // kNoFile, kLinkLoop, or random bytes
  PerHost<const char *> message;     // "%s" is the file
  std::vector<const char *> lines;   // console lines that must appear ("%s": file)
  const char *line_part;             // a console line must contain this, or nullptr
  OnHosts hosts = {};
};

// What stands under a case's name instead of random bytes.
constexpr long kNoFile = -1;
constexpr long kLinkLoop = -2;  // a symbolic link to itself

constexpr char kMissing[] = "Could not open '%s' for reading: No such file or directory";
constexpr char kLooping[] = "Could not open '%s' for reading: Too many levels of symbolic links";
// GIMP 3 checks each argument against its declared range before the
// plug-in runs, and a file that cannot be looked at is out of range too.
constexpr OnHosts kFileRefused = refused_by_gimp3(kGimp3RefusesTheFile);
constexpr OnHosts kNoDataBlocks = gimp2_only("GIMP 3 keeps named values, no data blocks");

// A size no geometry fits, and no size given: without a dialog to ask,
// the error says how to load the file.
const char *const kNoGeometry80 =
    PerHost<const char *>(
        "Could not open '%s': no known geometry has 80 bytes; to load it, call "
        "file-raw-yuv-422-load-raw with its width, height, subimages-x, subimages-y and raw-type",
        "Could not open '%s': no known geometry has 80 bytes; to load it, call "
        "file-raw-yuv-422-load with #:width, #:height, #:subimages-x, #:subimages-y and "
        "#:raw-type")
        .here();

const RawYuvVals kNone = {};
const RawYuvVals k10x4 = record(1, 1, 10, 4, 1, 1, 0);

// Runs before anything is stored.
const FailedLoad kFailedNothingStored[] = {
    {"nothing-stored-size-fits-nothing", Store::NOTHING, kNone, 80, kNoGeometry80,
     {"size:80 bytes (failed to guess width/height)"}, nullptr},
    // A name that cannot be examined says so, also without a geometry.
    {"nothing-stored-missing-file", Store::NOTHING, kNone, kNoFile, kMissing,
     {"file:%s:", "  file does not exist or is not readable.",
      "file size:-1 bytes is not plausible (failed to guess width/height)"},
     nullptr, kFileRefused},
    {"nothing-stored-link-loop", Store::NOTHING, kNone, kLinkLoop, kLooping,
     {"file:%s:", "  file does not exist or is not readable.",
      "file size:-1 bytes is not plausible (failed to guess width/height)"},
     nullptr, kFileRefused},
};

const FailedLoad kFailedStored[] = {
    // The file must hold the whole 8 x 4 picture: the message gives the
    // height of the whole picture, not the 2 of one sub-image.
    {"one-byte-short-of-2x2", Store::RECORD, record(1, 1, 4, 2, 2, 2, 0), 63,
     "Could not open '%s' height: 4 larger than filesize / (width \u00d7 2): needs 64 bytes; the "
     "file has 63", {}, nullptr},
    // Not the size check's message: the name could not even be examined.
    {"missing-file-stored-geometry", Store::RECORD, record(1, 1, 4, 2, 1, 1, 0), kNoFile,
     kMissing, {"file:%s:", "  file does not exist or is not readable."}, nullptr, kFileRefused},
    {"link-loop-stored-geometry", Store::RECORD, record(1, 1, 4, 2, 1, 1, 0), kLinkLoop,
     kLooping, {"file:%s:", "  file does not exist or is not readable."}, nullptr, kFileRefused},
    // Blocks of another length than 28 are ignored as a whole, even when
    // they begin with a usable record.
    {"hostile-record-27-bytes", Store::FIRST_27_BYTES, k10x4, 80, kNoGeometry80,
     {"size:80 bytes (failed to guess width/height)"}, "ignoring stored values of 27 bytes",
     kNoDataBlocks},
    {"hostile-record-29-bytes", Store::RECORD_AND_ONE_BYTE, k10x4, 80, kNoGeometry80,
     {"size:80 bytes (failed to guess width/height)"}, "ignoring stored values of 29 bytes",
     kNoDataBlocks},
    // GIMP 3 is given the record's values by name: a height without a width.
    {"hostile-width-0", Store::RECORD, record(1, 1, 0, 4, 1, 1, 0), 80,
     {kNoGeometry80, "Could not open '%s': width and height must be 1 or more, not 0 \u00d7 4"}, {},
     nullptr},
    {"hostile-height-negative", Store::RECORD, record(1, 1, 10, -4, 1, 1, 0), 80, kNoGeometry80,
     {}, nullptr, refused_by_gimp3("has value -4 out of range: 0 to 524288")},
    {"hostile-width-over-gimp-limit", Store::RECORD, record(1, 1, 600000, 1, 1, 1, 0), 80,
     "Could not open '%s': a picture of 600000 \u00d7 1 pixels is larger than GIMP can hold "
     "(at most 524288 pixels each way)",
     {}, nullptr, refused_by_gimp3("has value 600000 out of range: 0 to 524288")},
    {"hostile-height-over-gimp-limit", Store::RECORD, record(1, 1, 1, 524289, 1, 1, 0), 80,
     "Could not open '%s': a picture of 1 \u00d7 524289 pixels is larger than GIMP can hold "
     "(at most 524288 pixels each way)",
     {}, nullptr, refused_by_gimp3("has value 524289 out of range: 0 to 524288")},
    // The limit itself is allowed; then the file is too small for it.
    {"height-at-gimp-limit-file-too-small", Store::RECORD, record(1, 1, 1, 524288, 1, 1, 0), 80,
     "Could not open '%s' height: 524288 larger than filesize / (width \u00d7 2): needs "
     "1,048,576 bytes; the file has 80", {}, nullptr},
    {"hostile-int32-max-in-5x5", Store::RECORD,
     record(1, 1, 2147483647, 2147483647, 5, 5, 0), 80,
     "Could not open '%s': a picture of 10737418235 \u00d7 10737418235 pixels is larger than GIMP "
     "can hold (at most 524288 pixels each way)",
     {}, nullptr, refused_by_gimp3("has value 2147483647 out of range: 0 to 524288")},
    {"hostile-100000-square", Store::RECORD, record(1, 1, 100000, 100000, 1, 1, 0), 80,
     "Could not open '%s' height: 100000 larger than filesize / (width \u00d7 2): needs "
     "20,000,000,000 bytes; the file has 80", {}, nullptr},
};

// --- The geometry exactly as given (the exact-geometry procedure). -------

// Inputs that an exact and a guessed load read alike, by name.
struct SharedInput {
  const char *name;
  size_t bytes;  // random
  uint32_t seed;
};

const SharedInput kSharedInputs[] = {
    // 3840 x 2160 whole, or 2 x 2 sub-images of 1920 x 1080 to the guess.
    {"uhd", 3840 * 2160 * 2, 61},
    // 2 x 2 sub-images of 800 x 600, or 1600 x 1200 whole to the 4:3 rule.
    {"svga-matrix", 800 * 600 * 4 * 2, 62},
    // 16 x 9 to the 16:9 rule.
    {"small-288", 288, 63},
};

struct ExactLoad {
  const char *name;
  bool exact;            // the exact loader, or the guessing one over the same input
  const char *mode;      // Script-Fu run mode
  const char *input;     // one of kSharedInputs
  RawFormat given;       // the exact loader's parameters (ignored with last values)
  int processors;        // its num-processors parameter
  RawYuvVals stored;     // stored first, unless valid is 0
  RawFormat used;        // what the picture must show
  OnHosts hosts = {};
};

// GIMP 3 has one load procedure: given a geometry by name it loads exactly
// that, and its last values follow the size guess as the 2.10 loader's do.
constexpr OnHosts kExactLastValues =
    gimp2_only("GIMP 3 has no exact-geometry procedure whose last values skip the guess");

const ExactLoad kExact[] = {
    {"exact-uhd-whole", true, "RUN-NONINTERACTIVE", "uhd", raw_format(3840, 2160, 1, 1), 4,
     {}, raw_format(3840, 2160, 1, 1)},
    {"guessed-uhd-matrix", false, "RUN-NONINTERACTIVE", "uhd", {}, 0, {},
     raw_format(1920, 1080, 2, 2)},
    // The record of an earlier interactive load, exactly: no guess.
    {"exact-last-values-2x2-record", true, "RUN-WITH-LAST-VALS", "svga-matrix",
     raw_format(1, 1, 1, 1), 0, record(1, 1, 800, 600, 2, 2, 1), raw_format(800, 600, 2, 2, YUYV),
     kExactLastValues},
    {"guessed-last-values-2x2-record", false, "RUN-WITH-LAST-VALS", "svga-matrix", {}, 0,
     record(1, 1, 800, 600, 2, 2, 1), raw_format(1600, 1200, 1, 1, YUYV)},
    // GIMP 3: a matrix without a size that the guess gives, and a byte
    // order alone, apply to the guessed geometry.
    {"matrix-the-guess-gives", true, "RUN-NONINTERACTIVE", "uhd", raw_format(0, 0, 2, 2), 1, {},
     raw_format(1920, 1080, 2, 2), gimp3_only("GIMP 2.10's exact load needs a size")},
    {"byte-order-alone-takes-the-guess", true, "RUN-NONINTERACTIVE", "uhd",
     raw_format(0, 0, 1, 1, YUYV), 3, {}, raw_format(1920, 1080, 2, 2, YUYV),
     gimp3_only("GIMP 2.10's exact load needs a size")},
    // The parameters, not what is stored.
    {"exact-parameters-over-stored", true, "RUN-NONINTERACTIVE", "small-288",
     raw_format(8, 9, 2, 1, YUYV), 1, record(1, 4, 5, 3, 2, 2, 0), raw_format(8, 9, 2, 1, YUYV)},
};

struct ExactFailure {
  const char *name;
  const char *mode;
  Geometry given;
  int32_t raw_type;
  long file_bytes;     // random bytes, or kNoFile
  PerHost<const char *> message; // "%s": the file
  OnHosts hosts = {};
};

const char *const kExactFailedPrefix =
    PerHost<const char *>("Procedure execution of file-raw-yuv-422-load-raw failed: ",
                          "Procedure execution of file-raw-yuv-422-load failed: ")
        .here();

// Runs before anything is stored.
const ExactFailure kExactFailedNothingStored[] = {
    {"exact-last-values-nothing-stored", "RUN-WITH-LAST-VALS", geometry(4, 3, 1, 1), 0, 24,
     "Could not open '%s': no geometry is kept from an earlier interactive load; give it with "
     "RUN-NONINTERACTIVE",
     kExactLastValues},
};

const ExactFailure kExactRefused[] = {
    // GIMP 3 takes 0 x 0 as "guess the size", but not half of a size, nor a
    // matrix without one that the guess would not give: 24 bytes are 4 x 3.
    {"exact-width-0", "RUN-NONINTERACTIVE", geometry(0, 600, 1, 1), 0, 80,
     "Could not open '%s': width and height must be 1 or more, not 0 \u00d7 600"},
    {"exact-width-without-height", "RUN-NONINTERACTIVE", geometry(4, 0, 1, 1), 0, 24,
     "Could not open '%s': width and height must be 1 or more, not 4 \u00d7 0"},
    {"exact-matrix-without-size", "RUN-NONINTERACTIVE", geometry(0, 0, 5, 5), 0, 24,
     {"Could not open '%s': width and height must be 1 or more, not 0 \u00d7 0",
      "Could not open '%s': subimages-x 5 and subimages-y 5 need a width and height; the "
      "file's 24 bytes are guessed as one picture of 4 \u00d7 3"}},
    {"exact-matrix-6x1", "RUN-NONINTERACTIVE", geometry(8, 6, 6, 1), 0, 80,
     "Could not open '%s': subimages-x and subimages-y must be 1 to 5, not 6 \u00d7 1",
     refused_by_gimp3("has value 6 out of range: 1 to 5")},
    {"exact-raw-type-2", "RUN-NONINTERACTIVE", geometry(8, 6, 1, 1), 2, 80,
     "Could not open '%s': raw-type must be 0 (UYVY) or 1 (YUYV), not 2",
     refused_by_gimp3("has value 2 out of range: 0 to 1")},
    {"exact-file-too-short", "RUN-NONINTERACTIVE", geometry(3840, 2160, 1, 1), 0, 1200000,
     "Could not open '%s' height: 2160 larger than filesize / (width \u00d7 2): needs 16,588,800 "
     "bytes; the file has 1,200,000"},
    {"exact-missing-file", "RUN-NONINTERACTIVE", geometry(8, 6, 1, 1), 0, kNoFile,
     "Could not open '%s' for reading: No such file or directory", kFileRefused},
};

// --- The sub-image matrix, by hand. --------------------------------------
// A stored 2 x 2 matrix of 4 x 2 sub-images. In the file, sub-image k
// (0..3, file order), row r, pixel j holds luma 16 + 64k + 8r + 2j with
// chroma 0, so every pixel is the grey of that luma.
const RawYuvVals kMatrixRecord = record(1, 1, 4, 2, 2, 2, 0);

Bytes matrix_pattern_file() {
  Bytes file;
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < 2; ++r)
      for (int pair = 0; pair < 2; ++pair) {
        const int j = 2 * pair;
        // UYVY: Cb, Y of pixel j, Cr, Y of pixel j + 1
        file.push_back(0);
        file.push_back(uint8_t(16 + 64 * k + 8 * r + 2 * j));
        file.push_back(0);
        file.push_back(uint8_t(16 + 64 * k + 8 * r + 2 * (j + 1)));
      }
  return file;
}

// Sub-images (0, 0) and (1, 0) side by side on rows 0 and 1, (0, 1) and
// (1, 1) on rows 2 and 3.
const int kMatrixGrey[4][8] = {
    {16, 18, 20, 22, 80, 82, 84, 86},
    {24, 26, 28, 30, 88, 90, 92, 94},
    {144, 146, 148, 150, 208, 210, 212, 214},
    {152, 154, 156, 158, 216, 218, 220, 222},
};

// A file of 2^32 + 8 bytes, all holes but its first 16 bytes.
constexpr long long kHugeFileBytes = (1LL << 32) + 8;

bool make_sparse_file(const std::string &path, const Bytes &head, long long size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return false;
  const bool ok = ftruncate(fd, size) == 0 &&
                  pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size());
  return close(fd) == 0 && ok;
}

// --- The one GIMP run of this file. --------------------------------------

// The inputs the cases were made from, by case name.
std::map<std::string, Bytes> g_inputs;
std::string g_quoted_name;


std::string store_form(const FailedLoad &c) {
  Bytes bytes = record_bytes(c.stored);
  switch (c.store) {
    case Store::NOTHING:
      return "";
    case Store::RECORD:
      return store_record(LOAD, c.stored) + "\n  ";
    case Store::FIRST_27_BYTES:
      bytes.resize(27);
      return store_bytes(LOAD, bytes) + "\n  ";
    case Store::RECORD_AND_ONE_BYTE:
      bytes.push_back(0);
      return store_bytes(LOAD, bytes) + "\n  ";
  }
  return "";
}

void add_failed(GimpBatch &gimp, const FailedLoad &c) {
  if (!c.hosts.runs_here())
    return;
  const std::string file = raw_path(gimp, c.name);
  if (c.file_bytes >= 0)
    write_file(file, random_bytes(size_t(c.file_bytes), 99));
  if (c.file_bytes == kLinkLoop && symlink(file.c_str(), file.c_str()) != 0)
    throw std::runtime_error("cannot make the link " + file);
  gimp.add_case(c.name, store_form(c) +
                            load_and_export("RUN-NONINTERACTIVE", file, ppm_path(gimp, c.name)));
}

void add_exact_failure(GimpBatch &gimp, const ExactFailure &c) {
  if (!c.hosts.runs_here())
    return;
  const std::string file = raw_path(gimp, c.name);
  if (c.file_bytes >= 0)
    write_file(file, random_bytes(size_t(c.file_bytes), 98));
  gimp.add_case(c.name,
                load_raw_and_export(c.mode, file, ppm_path(gimp, c.name), c.given, c.raw_type, 1));
}

void add_cases(GimpBatch &gimp) {
  // Nothing stored yet.
  for (const GuessedLoad &c : kGuessed) {
    g_inputs[c.name] = random_raw_file(c.file.geometry, c.seed);
    write_file(raw_path(gimp, c.name), g_inputs[c.name]);
    gimp.add_case(c.name, load_and_export("RUN-NONINTERACTIVE", raw_path(gimp, c.name),
                                          ppm_path(gimp, c.name)));
  }
  for (const FailedLoad &c : kFailedNothingStored)
    add_failed(gimp, c);
  for (const ExactFailure &c : kExactFailedNothingStored)
    add_exact_failure(gimp, c);

  // A name that needs escaping in a Scheme string; 24 bytes are 4 x 3.
  g_quoted_name = gimp.file("quote\" back\\slash \\\" name.422");
  g_inputs["quoted-name"] = random_bytes(24, 41);
  write_file(g_quoted_name, g_inputs["quoted-name"]);
  gimp.add_case("quoted-name", load_and_export("RUN-NONINTERACTIVE", g_quoted_name,
                                               ppm_path(gimp, "quoted-name")));

  // From here on each case stores the record it needs.
  for (const StoredLoad &c : kStored) {
    g_inputs[c.name] = random_bytes(c.file_bytes, c.seed);
    write_file(raw_path(gimp, c.name), g_inputs[c.name]);
    gimp.add_case(c.name, store_record(LOAD, c.stored) + "\n  " +
                              load_and_export(c.mode, raw_path(gimp, c.name),
                                              ppm_path(gimp, c.name)));
  }
  for (const FailedLoad &c : kFailedStored)
    add_failed(gimp, c);
  for (const ExactFailure &c : kExactRefused)
    add_exact_failure(gimp, c);

  for (const SharedInput &in : kSharedInputs) {
    g_inputs[in.name] = random_bytes(in.bytes, in.seed);
    write_file(raw_path(gimp, in.name), g_inputs[in.name]);
  }
  for (const ExactLoad &c : kExact) {
    if (!c.hosts.runs_here())
      continue;
    const std::string file = raw_path(gimp, c.input);
    const std::string store = c.stored.valid == 0 ? "" : store_record(LOAD, c.stored) + "\n  ";
    const std::string ppm = ppm_path(gimp, c.name);
    gimp.add_case(c.name, store + (c.exact ? load_raw_and_export(c.mode, file, ppm,
                                                                 c.given.geometry,
                                                                 raw_type_of(c.given.order),
                                                                 c.processors)
                                           : load_and_export(c.mode, file, ppm)));
  }

  write_file(raw_path(gimp, "matrix-order"), matrix_pattern_file());
  gimp.add_case("matrix-order", store_record(LOAD, kMatrixRecord) + "\n  " +
                                    load_and_export("RUN-WITH-LAST-VALS",
                                                    raw_path(gimp, "matrix-order"),
                                                    ppm_path(gimp, "matrix-order")));

  g_inputs["huge-sparse-file"] = random_bytes(16, 51);
  if (!make_sparse_file(raw_path(gimp, "huge-sparse-file"), g_inputs["huge-sparse-file"],
                        kHugeFileBytes))
    throw std::runtime_error("cannot make a sparse file of 2^32 + 8 bytes in " + gimp.file(""));
  gimp.add_case("huge-sparse-file", store_record(LOAD, record(1, 1, 4, 2, 1, 1, 0)) + "\n  " +
                                        load_and_export("RUN-WITH-LAST-VALS",
                                                        raw_path(gimp, "huge-sparse-file"),
                                                        ppm_path(gimp, "huge-sparse-file")));
}

class LoadInGimp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gimp(); }
  static GimpBatch &gimp() { return shared_batch("load", add_cases); }
  static const CaseOutcome &outcome(const std::string &name) { return gimp().result(name); }

  // A successful load: one RGB layer "Background" without alpha, opacity
  // 100, normal mode, the image named after the file, one new image.
  static void expect_new_image(const CaseOutcome &o, const std::string &file, int width,
                               int height) {
    expect_loaded_image(o, width, height);
    EXPECT_EQ(o.int_fact("base-type"), GIMP_RGB);
    EXPECT_EQ(o.fact("filename"), loaded_image_file(file));
    EXPECT_EQ(o.fact("layer-name"), "Background");
    EXPECT_EQ(o.int_fact("has-alpha"), 0);
    EXPECT_EQ(o.fact("opacity"), "100.0");
    EXPECT_EQ(o.int_fact("mode"), loaded_layer_mode());
  }
};

// --- Guessed geometry. ----------------------------------------------------

class GuessedGeometry : public LoadInGimp, public ::testing::WithParamInterface<GuessedLoad> {};

TEST_P(GuessedGeometry, LoadsTheWholePictureFromTheFileSizeAlone) {
  const GuessedLoad &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  const int width = int(picture_width(c.file.geometry));
  const int height = int(picture_height(c.file.geometry));
  expect_new_image(o, raw_path(gimp(), c.name), width, height);
  EXPECT_TRUE(same_pixels(decode_expected(g_inputs[c.name], c.file),
                          read_ppm(ppm_path(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Load, GuessedGeometry, ::testing::ValuesIn(kGuessed),
                         param_name<GuessedLoad>);

TEST_F(LoadInGimp, FileNameWithQuotesBackslashesAndBlanksIsKeptAsGiven) {
  const CaseOutcome &o = outcome("quoted-name");
  expect_new_image(o, g_quoted_name, 4, 3);
  EXPECT_TRUE(same_pixels(decode_expected(g_inputs["quoted-name"], raw_format(4, 3, 1, 1, UYVY)),
                          read_ppm(ppm_path(gimp(), "quoted-name"))));
}

// --- Stored geometry. -----------------------------------------------------

class StoredGeometry : public LoadInGimp, public ::testing::WithParamInterface<StoredLoad> {};

TEST_P(StoredGeometry, LoadsWithTheRecordAsBroughtIntoRange) {
  const StoredLoad &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  const RawFormat &used = c.used.here();
  expect_new_image(o, raw_path(gimp(), c.name), int(picture_width(used.geometry)),
                   int(picture_height(used.geometry)));
  EXPECT_TRUE(same_pixels(decode_expected(g_inputs[c.name], used),
                          read_ppm(ppm_path(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Load, StoredGeometry, ::testing::ValuesIn(kStored),
                         param_name<StoredLoad>);

TEST_F(LoadInGimp, SubImagesFillTheMatrixRowByRowLeftToRight) {
  const CaseOutcome &o = outcome("matrix-order");
  expect_new_image(o, raw_path(gimp(), "matrix-order"), 8, 4);
  Picture expected{8, 4, {}};
  for (const auto &row : kMatrixGrey)
    for (const int grey : row)
      expected.rgb.insert(expected.rgb.end(), 3, uint8_t(grey));
  EXPECT_TRUE(same_pixels(expected, read_ppm(ppm_path(gimp(), "matrix-order"))));
}

TEST_F(LoadInGimp, FileOfFourGigabytesLoadsItsStoredFourByTwoPicture) {
  const CaseOutcome &o = outcome("huge-sparse-file");
  expect_new_image(o, raw_path(gimp(), "huge-sparse-file"), 4, 2);
  EXPECT_TRUE(same_pixels(
      decode_expected(g_inputs["huge-sparse-file"], raw_format(4, 2, 1, 1, UYVY)),
      read_ppm(ppm_path(gimp(), "huge-sparse-file"))));
}

// --- Failures. ------------------------------------------------------------

class FailedLoadTest : public LoadInGimp, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(FailedLoadTest, EndsInExecutionErrorAndCreatesNoImage) {
  const FailedLoad &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  const std::string file = raw_path(gimp(), c.name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, with_message(fill(c.message.here(), file)));
  EXPECT_EQ(o.int_fact("images"), 0);
  for (const char *line : c.lines) {
    EXPECT_TRUE(o.printed(fill(line, file))) << "missing line '" << fill(line, file) << "'\n"
                                             << o.describe();
  }
  if (c.line_part != nullptr) {
    EXPECT_TRUE(o.printed_containing(c.line_part)) << c.line_part << "\n" << o.describe();
  }
  EXPECT_FALSE(file_exists(ppm_path(gimp(), c.name)));
}

// --- The geometry exactly as given. -------------------------------------------

class ExactGeometry : public LoadInGimp, public ::testing::WithParamInterface<ExactLoad> {};

// The same bytes load as the picture asked for with the exact loader, and
// as the size decides with the guessing one; the exact loader prints no
// guess line.
TEST_P(ExactGeometry, LoadsThePictureTheCallAskedFor) {
  const ExactLoad &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  expect_new_image(o, raw_path(gimp(), c.input), int(picture_width(c.used.geometry)),
                   int(picture_height(c.used.geometry)));
  EXPECT_TRUE(same_pixels(decode_expected(g_inputs[c.input], c.used),
                          read_ppm(ppm_path(gimp(), c.name))));
  if (c.exact) {
    EXPECT_FALSE(o.printed_containing("failed to guess")) << o.describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Load, ExactGeometry, ::testing::ValuesIn(kExact), param_name<ExactLoad>);

class ExactFailureTest : public LoadInGimp, public ::testing::WithParamInterface<ExactFailure> {};

TEST_P(ExactFailureTest, SaysWhyAndCreatesNoImage) {
  const ExactFailure &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, kExactFailedPrefix + fill(c.message.here(), raw_path(gimp(), c.name)));
  EXPECT_EQ(o.int_fact("images"), 0);
  EXPECT_FALSE(o.printed_containing("failed to guess")) << o.describe();
  EXPECT_FALSE(file_exists(ppm_path(gimp(), c.name)));
}

INSTANTIATE_TEST_SUITE_P(NothingStored, ExactFailureTest,
                         ::testing::ValuesIn(kExactFailedNothingStored), param_name<ExactFailure>);
INSTANTIATE_TEST_SUITE_P(Load, ExactFailureTest, ::testing::ValuesIn(kExactRefused),
                         param_name<ExactFailure>);

INSTANTIATE_TEST_SUITE_P(NothingStored, FailedLoadTest,
                         ::testing::ValuesIn(kFailedNothingStored), param_name<FailedLoad>);
INSTANTIATE_TEST_SUITE_P(Stored, FailedLoadTest, ::testing::ValuesIn(kFailedStored),
                         param_name<FailedLoad>);

}  // namespace
