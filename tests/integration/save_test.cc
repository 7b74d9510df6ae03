// Saving drawables as raw 4:2:2 files in a real GIMP: both byte orders,
// the sub-image matrix and its parameters, the last values, RGBA, refused
// drawables, failed writes, and files loaded back.
//
// All cases of this file run in ONE start of GIMP (see harness/gimp_batch.h):
// the first test to run builds every input and one script for all cases,
// GIMP runs it once, and each TEST then checks the outcome of its own case.
// Cases that need nothing stored come first in the script, because the
// values a case stores stay in GIMP for the rest of the run.
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libgimp/gimp.h>

#include "harness/gimp_batch.h"
#include "harness/host.h"
#include "harness/outcome_checks.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"
#include "support/param_names.h"

namespace {

using namespace rawyuv_test;
using ::testing::StartsWith;

// gtest names a failing case by its name rather than by its bytes.
using rawyuv_test::operator<<;

constexpr char kNoMessage[] = "Procedure execution of file-raw-yuv-422-save failed";
// The tests run GIMP without DISPLAY (see CMakeLists.txt), so no dialog can
// be shown. Last values with none stored would need the dialog to ask for
// them.
constexpr char kNothingStored[] =
    "Procedure execution of file-raw-yuv-422-save failed: "
    "Could not save '%t' with the last values: no values are stored yet, and without a "
    "display no dialog can ask for them; save once interactively, or call with "
    "RUN-NONINTERACTIVE and the parameters raw-type, subimages-x and subimages-y";

// --- Saves that write a file. --------------------------------------------

struct SaveCase {
  const char *name;
  const char *mode;                  // Script-Fu run mode
  std::optional<RawYuvVals> stored;  // save record stored before the call
  int width, height;                 // the drawable, random RGB
  int raw_type, across, down;        // the parameters passed
  PerHost<RawFormat> written;        // geometry and byte order the file must have
  uint32_t seed;
  OnHosts hosts = {};
};

const SaveCase kSaves[] = {
    {"uyvy-whole-8x6", "RUN-NONINTERACTIVE", {}, 8, 6, 0, 1, 1, raw_format(8, 6, 1, 1, UYVY), 61},
    {"yuyv-2x2-of-4x3", "RUN-NONINTERACTIVE", {}, 8, 6, 1, 2, 2, raw_format(4, 3, 2, 2, YUYV), 62},
    {"uyvy-2x3-of-4x2", "RUN-NONINTERACTIVE", {}, 8, 6, 0, 2, 3, raw_format(4, 2, 2, 3, UYVY), 63},
    // Out-of-range parameters: counts clamped to 1..5, any type but 1 is
    // UYVY. (A matrix one sub-image wide is stored like the whole picture,
    // so 1 x 5 shows in the bytes only as UYVY; the other two show the
    // clamped counts.) GIMP 3 refuses them by their declared ranges.
    {"across-0-down-9-type-2", "RUN-NONINTERACTIVE", {}, 6, 10, 2, 0, 9,
     raw_format(6, 2, 1, 5, UYVY), 64, refused_by_gimp3("has value 2 out of range: 0 to 1")},
    {"across-2-down-9", "RUN-NONINTERACTIVE", {}, 4, 10, 0, 2, 9, raw_format(2, 2, 2, 5, UYVY), 74,
     refused_by_gimp3("has value 9 out of range: 1 to 5")},
    {"across-9-down-negative-type-negative", "RUN-NONINTERACTIVE", {}, 10, 4, -1, 9, -3,
     raw_format(2, 4, 5, 1, UYVY), 65, refused_by_gimp3("has value -1 out of range: 0 to 1")},
    // 8 / 3 leaves a remainder: the drawable is written whole.
    {"matrix-not-dividing-is-whole", "RUN-NONINTERACTIVE", {}, 8, 6, 1, 3, 2,
     raw_format(8, 6, 1, 1, YUYV), 66},
    {"odd-width-uyvy-5x4", "RUN-NONINTERACTIVE", {}, 5, 4, 0, 1, 1, raw_format(5, 4, 1, 1, UYVY), 67},
    {"odd-subimage-width-yuyv-2x2-of-5x2", "RUN-NONINTERACTIVE", {}, 10, 4, 1, 2, 2,
     raw_format(5, 2, 2, 2, YUYV), 68},
    // 640 x 960 is a known HiRes shape (1 x 2 of 640 x 480), but a
    // non-interactive save takes the matrix from its parameters...
    {"known-shape-noninteractive-takes-parameters", "RUN-NONINTERACTIVE", {}, 640, 960, 0, 1, 1,
     raw_format(640, 960, 1, 1, UYVY), 69},
    // ... and ignores any stored record.
    {"noninteractive-ignores-stored", "RUN-NONINTERACTIVE", record(1, 1, 0, 0, 2, 3, 1), 12, 6,
     0, 1, 1, raw_format(12, 6, 1, 1, UYVY), 70},
    // With last values the stored record decides; the parameters do not.
    // 12 x 6 is no known shape.
    {"last-values-stored-yuyv-2x3", "RUN-WITH-LAST-VALS", record(1, 1, 0, 0, 2, 3, 1), 12, 6, 0,
     1, 1, raw_format(6, 2, 2, 3, YUYV), 71},
    // GIMP 3 drops kept values out of an argument's range for its default.
    {"last-values-stored-counts-100-and-0", "RUN-WITH-LAST-VALS", record(1, 1, 0, 0, 100, 0, 0),
     10, 4, 1, 1, 1, {raw_format(2, 4, 5, 1, UYVY), raw_format(10, 4, 1, 1, UYVY)}, 72},
    // A drawable of a known HiRes shape takes the guessed matrix over the
    // stored 2 x 5 (which would divide it too); the stored type applies.
    {"last-values-known-shape-takes-guessed-matrix", "RUN-WITH-LAST-VALS",
     record(1, 1, 0, 0, 2, 5, 1), 640, 960, 0, 1, 1, raw_format(640, 480, 1, 2, YUYV), 73},
};

// The RGBA twin of "yuyv-2x2-of-4x3": same colours, an alpha channel and
// some fully transparent pixels, which keep their colour.
constexpr char kRgbaCase[] = "rgba-yuyv-2x2-of-4x3";
constexpr char kRgbTwin[] = "yuyv-2x2-of-4x3";
const char kTransparentPixels[] = "'((0 0) (3 2) (7 5) (4 3) (5 0))";

// --- Saves that must fail. -----------------------------------------------

enum class Target {
  EXISTING_FILE,      // the case's file, which holds kPrecious before the run
  IN_MISSING_FOLDER,  // a file in a folder that does not exist
};

struct FailedSave {
  const char *name;
  const char *mode;
  std::optional<RawYuvVals> stored;
  const char *convert;       // prelude function applied to the opened picture, or ""
  Target target;
  const char *error;         // exact error text, "%t" standing for the target
  const char *error_prefix;  // or only its beginning, when error is nullptr
  const char *line;          // console line that must appear, or nullptr
  OnHosts hosts = {};
};

constexpr char kPrecious[] = "precious";

// What GIMP 3 does instead, tested below with the export's flattened copy
// and in procedures_test (kept values).
constexpr OnHosts kGimp3Converts =
    gimp2_only("GIMP 3 hands the export an RGB copy of a gray or indexed image");
constexpr OnHosts kGimp3TakesTheCall =
    gimp2_only("GIMP 3 saves with the call's own arguments when it keeps no values");

const FailedSave kFailedNothingStored[] = {
    // Last values with nothing stored fall back to the dialog, which a
    // batch GIMP without a display cannot show: an error that says what
    // works instead.
    {"last-values-nothing-stored", "RUN-WITH-LAST-VALS", {}, "", Target::EXISTING_FILE,
     kNothingStored, nullptr, nullptr, kGimp3TakesTheCall},
};

const FailedSave kFailed[] = {
    {"last-values-stored-not-valid", "RUN-WITH-LAST-VALS", record(0, 1, 0, 0, 2, 3, 1), "",
     Target::EXISTING_FILE, kNothingStored, nullptr, nullptr,
     gimp2_only("GIMP 3 keeps values without a valid flag")},
    {"gray-refused", "RUN-NONINTERACTIVE", {}, "rawyuv-to-gray", Target::EXISTING_FILE,
     kNoMessage, nullptr, "gray images and modes with bpp not 3 or 4 are not supported.",
     kGimp3Converts},
    {"gray-alpha-refused", "RUN-NONINTERACTIVE", {}, "rawyuv-to-gray-alpha",
     Target::EXISTING_FILE, kNoMessage, nullptr,
     "gray images and modes with bpp not 3 or 4 are not supported.", kGimp3Converts},
    {"indexed-refused", "RUN-NONINTERACTIVE", {}, "rawyuv-to-indexed", Target::EXISTING_FILE,
     kNoMessage, nullptr, "indexed mode images are not supported.", kGimp3Converts},
    {"missing-folder", "RUN-NONINTERACTIVE", {}, "", Target::IN_MISSING_FOLDER,
     "Procedure execution of file-raw-yuv-422-save failed: "
     "Could not open '%t' for writing: No such file or directory",
     nullptr, nullptr},
};

// A device as the target (/dev/full, which would take no bytes): no regular
// file, so it is refused before anything is written. A full disk is a
// fault test (faults_test.cc).
// GIMP 3 refuses such a file argument itself.
struct DeviceTarget {
  const char *name;
  int width, height;
  OnHosts hosts = refused_by_gimp3(kGimp3RefusesTheFile);
};
const DeviceTarget kDeviceTargets[] = {{"dev-full-24-bytes", 4, 3},
                                       {"dev-full-24576-bytes", 128, 96}};

// --- The copy GIMP 3 hands the export. ----------------------------------
// The image as the user sees it, in every run mode: the visible layers
// merged, gray and indexed converted to RGB; the user's image stays as it
// was. The file holds the copy's colours, which GIMP's own PPM export of
// the same image shows too.

struct FlattenedSave {
  const char *name;
  const char *mode;
  std::optional<RawYuvVals> stored;  // save record stored before the call
  const char *convert;               // prelude function applied to the picture, or ""
  bool second_layer;                 // kTopLayer on top at kTopAt, partly transparent
  RawFormat written;
  int base_type;                     // of the user's image after the export
  int layers;
  OnHosts hosts = gimp3_only("GIMP 2.10 writes the drawable, refuses gray and indexed ones");
};

const FlattenedSave kFlattened[] = {
    {"flattened-gray", "RUN-NONINTERACTIVE", {}, "rawyuv-to-gray", false,
     raw_format(8, 6, 1, 1, UYVY), GIMP_GRAY, 1},
    {"flattened-gray-alpha", "RUN-NONINTERACTIVE", {}, "rawyuv-to-gray-alpha", false,
     raw_format(8, 6, 1, 1, UYVY), GIMP_GRAY, 1},
    {"flattened-indexed", "RUN-NONINTERACTIVE", {}, "rawyuv-to-indexed", false,
     raw_format(8, 6, 1, 1, UYVY), GIMP_INDEXED, 1},
    {"flattened-two-layers", "RUN-NONINTERACTIVE", {}, "", true, raw_format(8, 6, 1, 1, UYVY),
     GIMP_RGB, 2},
    // 8 x 6 is a known shape, whose matrix (1 x 1) wins; the kept type applies.
    {"flattened-two-layers-last-values", "RUN-WITH-LAST-VALS", record(1, 1, 0, 0, 2, 2, 1), "",
     true, raw_format(8, 6, 1, 1, YUYV), GIMP_RGB, 2},
};

// The second layer: 4 x 2 at (2, 1), its pixel (1, 0) fully transparent.
constexpr int kTopX = 2, kTopY = 1;
const char kTopTransparent[] = "'((1 0))";
Picture top_layer() { return random_picture(4, 2, 93); }

// What the two layers show: the top one over the background but where it
// is transparent.
Picture merged(const Picture &background, const Picture &top) {
  Picture out = background;
  for (int y = 0; y < top.height; ++y)
    for (int x = 0; x < top.width; ++x)
      if (!(x == 1 && y == 0))
        std::copy(top.at(x, y), top.at(x, y) + 3,
                  &out.rgb[(size_t(y + kTopY) * out.width + x + kTopX) * 3]);
  return out;
}

std::string flat_ppm(const GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".flat.ppm");
}

// --- Round trips: save, then load the file back. -------------------------

// The rows red, blue, green, grey, worked out by hand: each pair stores the
// chroma of its left pixel, so the right pixels come back with their left
// neighbour's colour difference.
const uint8_t kFourColours[12] = {255, 0, 0, 0, 0, 255, 0, 255, 0, 128, 128, 128};
const uint8_t kFourColoursUyvy[8] = {0xD5, 0x4C, 0x7F, 0x1D, 0xAC, 0x96, 0x95, 0x80};
const uint8_t kFourColoursYuyv[8] = {0x4C, 0xD5, 0x1D, 0x7F, 0x96, 0xAC, 0x80, 0x95};
const uint8_t kFourColoursBack[12] = {254, 0, 0, 207, 0, 0, 0, 255, 1, 0, 233, 0};

struct RoundTrip {
  const char *name;
  Picture (*picture)();
  int raw_type, across, down;
  RawFormat written;
  std::optional<RawYuvVals> load_record;  // stored before loading back
};

Picture four_colours() {
  Picture p{4, 3, {}};
  for (int row = 0; row < 3; ++row)
    p.rgb.insert(p.rgb.end(), kFourColours, kFourColours + 12);
  return p;
}
Picture random_16x9() { return random_picture(16, 9, 81); }
Picture random_8x4() { return random_picture(8, 4, 82); }

// 24 bytes are a 4 x 3 picture and 288 bytes 16 x 9 by the size alone; a
// stored load record gives the byte order or, for 64 bytes, the geometry.
const RoundTrip kRoundTrips[] = {
    {"round-trip-four-colours-uyvy", four_colours, 0, 1, 1, raw_format(4, 3, 1, 1, UYVY), {}},
    {"round-trip-four-colours-yuyv", four_colours, 1, 1, 1, raw_format(4, 3, 1, 1, YUYV),
     record(1, 1, 0, 0, 1, 1, 1)},
    {"round-trip-random-16x9", random_16x9, 0, 1, 1, raw_format(16, 9, 1, 1, UYVY),
     record(1, 1, 0, 0, 1, 1, 0)},
    {"round-trip-random-hires-yuyv", random_8x4, 1, 2, 2, raw_format(4, 2, 2, 2, YUYV),
     record(1, 1, 4, 2, 2, 2, 1)},
};

// --- The one GIMP run of this file. --------------------------------------

std::map<std::string, Picture> g_pictures;  // the drawables, by case name

std::string input_ppm(const GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".in.ppm");
}
std::string back_ppm(const GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".back.ppm");
}

std::string target_of(const GimpBatch &gimp, const FailedSave &c) {
  return c.target == Target::EXISTING_FILE ? raw_path(gimp, c.name)
                                           : gimp.file("no-such-folder/" + std::string(c.name));
}

std::string error_of(const GimpBatch &gimp, const FailedSave &c) {
  std::string out = c.error;
  const size_t at = out.find("%t");
  if (at != std::string::npos)
    out.replace(at, 2, target_of(gimp, c));
  return out;
}

std::string stored_form(const std::optional<RawYuvVals> &stored, const char *proc) {
  return stored ? store_record(proc, *stored) + "\n  " : "";
}

void add_picture(GimpBatch &gimp, const std::string &name, const Picture &picture) {
  g_pictures[name] = picture;
  write_ppm(input_ppm(gimp, name), picture);
}

void add_failed(GimpBatch &gimp, const FailedSave &c) {
  if (!c.hosts.runs_here())
    return;
  add_picture(gimp, c.name, random_picture(8, 6, 90));
  const std::string target = target_of(gimp, c);
  if (c.target == Target::EXISTING_FILE)
    write_file(target, Bytes(kPrecious, kPrecious + sizeof kPrecious - 1));
  gimp.add_case(c.name, stored_form(c.stored, SAVE) +
                            save_ppm(c.mode, input_ppm(gimp, c.name), target, 0, 1, 1, c.convert));
}

void add_cases(GimpBatch &gimp) {
  for (const FailedSave &c : kFailedNothingStored)
    add_failed(gimp, c);

  for (const SaveCase &c : kSaves) {
    add_picture(gimp, c.name, random_picture(c.width, c.height, c.seed));
    gimp.add_case(c.name, stored_form(c.stored, SAVE) +
                              save_ppm(c.mode, input_ppm(gimp, c.name), raw_path(gimp, c.name),
                                       c.raw_type, c.across, c.down));
  }

  add_picture(gimp, kRgbaCase, g_pictures[kRgbTwin]);
  gimp.add_case(kRgbaCase, "(let ((image (rawyuv-add-alpha (rawyuv-open-ppm " +
                               q(input_ppm(gimp, kRgbaCase)) + ") " + kTransparentPixels +
                               ")))\n    (cons (list \"alpha-at-5-0\" (rawyuv-alpha-at image 5 0))"
                               "\n          (rawyuv-save RUN-NONINTERACTIVE image " +
                               q(raw_path(gimp, kRgbaCase)) + " 1 2 2)))");

  for (const FailedSave &c : kFailed)
    add_failed(gimp, c);

  write_ppm(gimp.file("top-layer.ppm"), top_layer());
  for (const FlattenedSave &c : kFlattened) {
    if (!c.hosts.runs_here())
      continue;
    add_picture(gimp, c.name, random_picture(8, 6, 92));
    std::string image = "(rawyuv-open-ppm " + q(input_ppm(gimp, c.name)) + ")";
    if (*c.convert != '\0')
      image = "(" + std::string(c.convert) + " " + image + ")";
    if (c.second_layer)
      image = "(rawyuv-add-layer " + image + " " + q(gimp.file("top-layer.ppm")) + " " +
              n(kTopX) + " " + n(kTopY) + " " + kTopTransparent + ")";
    gimp.add_case(c.name, stored_form(c.stored, SAVE) + "(let ((image " + image +
                              "))\n    (rawyuv-save-call " + c.mode + " image " +
                              q(raw_path(gimp, c.name)) + " 0 1 1)\n    (rawyuv-export image " +
                              q(flat_ppm(gimp, c.name)) + ")\n    (rawyuv-image-facts image))");
  }

  for (const DeviceTarget &c : kDeviceTargets) {
    add_picture(gimp, c.name, random_picture(c.width, c.height, 91));
    gimp.add_case(c.name, save_ppm("RUN-NONINTERACTIVE", input_ppm(gimp, c.name), "/dev/full", 0,
                                   1, 1));
  }

  for (const RoundTrip &c : kRoundTrips) {
    add_picture(gimp, c.name, c.picture());
    gimp.add_case(c.name, save_ppm("RUN-NONINTERACTIVE", input_ppm(gimp, c.name),
                                   raw_path(gimp, c.name), c.raw_type, c.across, c.down) +
                              "\n  " + stored_form(c.load_record, LOAD) +
                              load_and_export("RUN-NONINTERACTIVE", raw_path(gimp, c.name),
                                              back_ppm(gimp, c.name)));
  }
}

class SaveInGimp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gimp(); }
  static GimpBatch &gimp() { return shared_batch("save", add_cases); }
  static const CaseOutcome &outcome(const std::string &name) { return gimp().result(name); }
};

// --- Written files. -------------------------------------------------------

class WrittenFile : public SaveInGimp, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(WrittenFile, HoldsTheDrawableInTheExpectedMatrixAndByteOrder) {
  const SaveCase &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("bpp"), 3);
  EXPECT_TRUE(same_bytes(encode_expected(g_pictures[c.name], c.written.here()),
                         read_file(raw_path(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Save, WrittenFile, ::testing::ValuesIn(kSaves), param_name<SaveCase>);

TEST_F(SaveInGimp, RgbaDrawableGivesTheSameFileAsRgbTransparentPixelsIncluded) {
  const CaseOutcome &o = outcome(kRgbaCase);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("bpp"), 4);
  EXPECT_EQ(o.int_fact("drawable-type"), GIMP_RGBA_IMAGE);
  EXPECT_EQ(o.int_fact("alpha-at-5-0"), 0);
  const Bytes rgba_file = read_file(raw_path(gimp(), kRgbaCase));
  EXPECT_TRUE(same_bytes(encode_expected(g_pictures[kRgbaCase], raw_format(4, 3, 2, 2, YUYV)),
                         rgba_file));
  EXPECT_TRUE(same_bytes(read_file(raw_path(gimp(), kRgbTwin)), rgba_file));
}

// --- Refused drawables and failed writes. --------------------------------

class FailedSaveTest : public SaveInGimp, public ::testing::WithParamInterface<FailedSave> {};

TEST_P(FailedSaveTest, EndsInAnErrorAndLeavesTheTargetAsItWas) {
  const FailedSave &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  if (c.error != nullptr) {
    EXPECT_EQ(o.error, host_text(error_of(gimp(), c)));
  } else {
    // An error that says why.
    EXPECT_THAT(o.error, StartsWith(host_text(c.error_prefix) + ": "));
    EXPECT_GT(o.error.size(), std::string(c.error_prefix).size() + 2);
  }
  if (c.line != nullptr) {
    EXPECT_TRUE(o.printed(c.line)) << c.line << "\n" << o.describe();
  }
  const std::string target = target_of(gimp(), c);
  if (c.target == Target::EXISTING_FILE) {
    EXPECT_TRUE(same_bytes(Bytes(kPrecious, kPrecious + sizeof kPrecious - 1), read_file(target)));
  } else {
    EXPECT_FALSE(file_exists(target));
  }
}

INSTANTIATE_TEST_SUITE_P(NothingStored, FailedSaveTest, ::testing::ValuesIn(kFailedNothingStored),
                         param_name<FailedSave>);
INSTANTIATE_TEST_SUITE_P(Save, FailedSaveTest, ::testing::ValuesIn(kFailed),
                         param_name<FailedSave>);

class DeviceTargetTest : public SaveInGimp,
                         public ::testing::WithParamInterface<DeviceTarget> {};

TEST_P(DeviceTargetTest, EndsInExecutionErrorNamingTheFileAndTheCause) {
  RAWYUV_EXPECT_ON_THIS_HOST(GetParam().hosts, outcome(GetParam().name));
  const CaseOutcome &o = outcome(GetParam().name);
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_EQ(o.error, host_text(kNoMessage) +
                         ": Could not open '/dev/full' for writing: not a regular file");
}

INSTANTIATE_TEST_SUITE_P(Save, DeviceTargetTest, ::testing::ValuesIn(kDeviceTargets),
                         param_name<DeviceTarget>);

// --- The flattened copy. --------------------------------------------------

class FlattenedSaveTest : public SaveInGimp,
                          public ::testing::WithParamInterface<FlattenedSave> {};

TEST_P(FlattenedSaveTest, WritesWhatTheUserSeesAndLeavesTheImageAsItWas) {
  const FlattenedSave &c = GetParam();
  RAWYUV_EXPECT_ON_THIS_HOST(c.hosts, outcome(c.name));
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("base-type"), c.base_type);
  EXPECT_EQ(o.int_fact("layers"), c.layers);
  EXPECT_EQ(o.int_fact("images"), 1);  // the copy is gone
  const Picture shown = read_ppm(flat_ppm(gimp(), c.name));
  if (c.second_layer) {
    EXPECT_TRUE(same_pixels(merged(g_pictures[c.name], top_layer()), shown));
  }
  EXPECT_TRUE(same_bytes(encode_expected(shown, c.written), read_file(raw_path(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Save, FlattenedSaveTest, ::testing::ValuesIn(kFlattened),
                         param_name<FlattenedSave>);

// --- Round trips. ---------------------------------------------------------

class RoundTripTest : public SaveInGimp, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, LoadingTheSavedFileGivesTheDecodedBytesBack) {
  const RoundTrip &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  const Picture &picture = g_pictures[c.name];
  EXPECT_EQ(o.int_fact("width"), picture.width);
  EXPECT_EQ(o.int_fact("height"), picture.height);
  EXPECT_EQ(o.fact("layer-name"), "Background");
  const Bytes file = read_file(raw_path(gimp(), c.name));
  EXPECT_TRUE(same_bytes(encode_expected(picture, c.written), file));
  EXPECT_TRUE(same_pixels(decode_expected(encode_expected(picture, c.written), c.written),
                          read_ppm(back_ppm(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Save, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         param_name<RoundTrip>);

// The same two round trips against values worked out by hand.
TEST_F(SaveInGimp, FourColoursAreWrittenAndReadBackAsWorkedOutByHand) {
  const struct {
    const char *name;
    const uint8_t *row_bytes;
  } cases[] = {{"round-trip-four-colours-uyvy", kFourColoursUyvy},
               {"round-trip-four-colours-yuyv", kFourColoursYuyv}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(outcome(c.name).ok) << outcome(c.name).describe();
    Bytes expected_file;
    Picture expected_back{4, 3, {}};
    for (int row = 0; row < 3; ++row) {
      expected_file.insert(expected_file.end(), c.row_bytes, c.row_bytes + 8);
      expected_back.rgb.insert(expected_back.rgb.end(), kFourColoursBack, kFourColoursBack + 12);
    }
    EXPECT_TRUE(same_bytes(expected_file, read_file(raw_path(gimp(), c.name))));
    EXPECT_TRUE(same_pixels(expected_back, read_ppm(back_ppm(gimp(), c.name))));
  }
}

}  // namespace
