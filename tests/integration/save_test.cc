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
#include "harness/two_layer_image.h"
#include "support/param_names.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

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
  // A hidden replacement that a killed save left beside the target (on FAT
  // or exFAT, which have no unnamed files): the save names it.
  const char *leftover = nullptr;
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
    {"leftover-of-a-killed-save", "RUN-NONINTERACTIVE", {}, 8, 6, 0, 1, 1,
     raw_format(8, 6, 1, 1, UYVY), 75, {}, ".leftover-of-a-killed-save.422.A9iQC9"},
    {"odd-subimage-width-yuyv-2x2-of-5x2", "RUN-NONINTERACTIVE", {}, 10, 4, 1, 2, 2,
     raw_format(5, 2, 2, 2, YUYV), 68},
    // 640 x 960 is a known HiRes shape (1 x 2 of 640 x 480), but a
    // non-interactive save takes the matrix from its parameters...
    {"known-shape-noninteractive-takes-parameters", "RUN-NONINTERACTIVE", {}, 640, 960, 0, 1, 1,
     raw_format(640, 960, 1, 1, UYVY), 69},
    // ... and ignores any stored record.
    {"noninteractive-ignores-stored", "RUN-NONINTERACTIVE", record(1, 1, 0, 0, 2, 3, 1), 12, 6,
     0, 1, 1, raw_format(12, 6, 1, 1, UYVY), 70},
    // With last values the stored byte order applies, but not the stored
    // matrix, which is another image's: an image that did not come from a
    // .422 and is no known shape (12 x 6) is written whole; the parameters
    // play no part.
    {"last-values-stored-yuyv-2x3-is-whole", "RUN-WITH-LAST-VALS", record(1, 1, 0, 0, 2, 3, 1),
     12, 6, 0, 2, 2, raw_format(12, 6, 1, 1, YUYV), 71},
    // Stored counts out of range are brought into range (GIMP 3 drops them
    // for the default), and then play no part either.
    {"last-values-stored-counts-100-and-0", "RUN-WITH-LAST-VALS", record(1, 1, 0, 0, 100, 0, 0),
     10, 4, 1, 1, 1, raw_format(10, 4, 1, 1, UYVY), 72},
    // A drawable of a known HiRes shape takes the guessed matrix over the
    // stored 2 x 5 (which would divide it too); the stored type applies.
    {"last-values-known-shape-takes-guessed-matrix", "RUN-WITH-LAST-VALS",
     record(1, 1, 0, 0, 2, 5, 1), 640, 960, 0, 1, 1, raw_format(640, 480, 1, 2, YUYV), 73},
};

// --- Exports that start from the image's own layout. ---------------------
// An image remembers the layout it was loaded with and that of its last
// export by this plug-in; a last-values export (File > Overwrite) writes
// that, whatever another image's export stored. The export checked writes
// over the file the image was loaded from, as Overwrite does.

struct OwnLayoutSave {
  const char *name;
  std::optional<RawFormat> loaded;  // loaded from its .422 so, else opened from a PPM
  std::optional<RawFormat> exported_before;  // an earlier non-interactive export of it
  RawYuvVals stored;                // the save record another image's export stored
  const char *mode;                 // of the export checked
  int raw_type, across, down;       // its parameters
  RawFormat written;
};

constexpr int kOwnWidth = 20, kOwnHeight = 10;  // 400 bytes: no known geometry

const OwnLayoutSave kOwnLayout[] = {
    // The file's own layout goes back, not the 2 x 2 YUYV stored since.
    {"overwrite-loaded-1x1-after-2x2-export", raw_format(20, 10, 1, 1, UYVY), {},
     record(1, 1, 0, 0, 2, 2, 1), "RUN-WITH-LAST-VALS", 1, 2, 2, raw_format(20, 10, 1, 1, UYVY)},
    {"overwrite-loaded-2x2-yuyv-after-1x1-export", raw_format(10, 5, 2, 2, YUYV), {},
     record(1, 1, 0, 0, 1, 1, 0), "RUN-WITH-LAST-VALS", 0, 1, 1, raw_format(10, 5, 2, 2, YUYV)},
    // The image's own last export wins over its load...
    {"overwrite-after-own-export", raw_format(20, 10, 1, 1, UYVY), raw_format(4, 5, 5, 2, YUYV),
     record(1, 1, 0, 0, 1, 1, 0), "RUN-WITH-LAST-VALS", 0, 1, 1, raw_format(4, 5, 5, 2, YUYV)},
    // ... also for an image that did not come from a .422.
    {"overwrite-ppm-after-own-export", {}, raw_format(10, 2, 2, 5, YUYV),
     record(1, 1, 0, 0, 1, 1, 0), "RUN-WITH-LAST-VALS", 0, 1, 1, raw_format(10, 2, 2, 5, YUYV)},
    // A script's own call writes exactly its arguments.
    {"noninteractive-loaded-takes-parameters", raw_format(10, 5, 2, 2, YUYV), {},
     record(1, 1, 0, 0, 2, 2, 1), "RUN-NONINTERACTIVE", 0, 1, 1, raw_format(20, 10, 1, 1, UYVY)},
};

Picture own_layout_picture() { return random_picture(kOwnWidth, kOwnHeight, 97); }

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

// What GIMP 3 does instead, tested below (kConverted) and in
// procedures_test (kept values).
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

constexpr char kGrayRefused[] =
    "Procedure execution of file-raw-yuv-422-save failed: Could not save '%t': gray images and "
    "modes with bpp not 3 or 4 are not supported";

const FailedSave kFailed[] = {
    {"last-values-stored-not-valid", "RUN-WITH-LAST-VALS", record(0, 1, 0, 0, 2, 3, 1), "",
     Target::EXISTING_FILE, kNothingStored, nullptr, nullptr,
     gimp2_only("GIMP 3 keeps values without a valid flag")},
    // The reason reaches the caller, not only the console.
    {"gray-refused", "RUN-NONINTERACTIVE", {}, "rawyuv-to-gray", Target::EXISTING_FILE,
     kGrayRefused, nullptr, "gray images and modes with bpp not 3 or 4 are not supported.",
     kGimp3Converts},
    {"gray-alpha-refused", "RUN-NONINTERACTIVE", {}, "rawyuv-to-gray-alpha",
     Target::EXISTING_FILE, kGrayRefused, nullptr,
     "gray images and modes with bpp not 3 or 4 are not supported.", kGimp3Converts},
    {"indexed-refused", "RUN-NONINTERACTIVE", {}, "rawyuv-to-indexed", Target::EXISTING_FILE,
     "Procedure execution of file-raw-yuv-422-save failed: Could not save '%t': indexed mode "
     "images are not supported",
     nullptr, "indexed mode images are not supported.", kGimp3Converts},
    // An image without a layer: drawable -1. GIMP's export would fail an
    // assertion and answer CANCEL, which a script takes for success.
    {"last-values-invalid-drawable", "RUN-WITH-LAST-VALS", record(1, 1, 0, 0, 1, 1, 0),
     "rawyuv-without-layers", Target::EXISTING_FILE,
     "Procedure execution of file-raw-yuv-422-save failed: Could not save '%t': the drawable "
     "(ID -1) is invalid",
     nullptr, nullptr, gimp2_only("GIMP 3 hands its export an image's copy, never drawable -1")},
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

// --- Gray and indexed images in GIMP 3. ------------------------------------
// GIMP 3 hands the export a copy of the image as the user sees it, gray
// and indexed ones converted to RGB (two layers: kLayered); the user's
// image stays as it was. The file holds the copy's colours, which GIMP's
// own PPM export of the same image shows too.

struct ConvertedSave {
  const char *name;
  const char *convert;  // prelude function applied to the opened picture
  int base_type;        // of the user's image after the export
  OnHosts hosts = gimp3_only("GIMP 2.10 refuses gray and indexed drawables (kFailed)");
};

const ConvertedSave kConverted[] = {
    {"converted-gray", "rawyuv-to-gray", GIMP_GRAY},
    {"converted-gray-alpha", "rawyuv-to-gray-alpha", GIMP_GRAY},
    {"converted-indexed", "rawyuv-to-indexed", GIMP_INDEXED},
};

std::string shown_ppm(const GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".shown.ppm");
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
  Picture p{4, 3, Bytes(3 * sizeof kFourColours)};
  for (size_t i = 0; i < p.rgb.size(); ++i)
    p.rgb[i] = kFourColours[i % sizeof kFourColours];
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

// --- Files a load by extension would read as another geometry. ----------

struct ReadBackSave {
  const char *name;
  int width, height;           // the drawable
  int raw_type, across, down;  // the parameters passed
  // The console line ("%s": the file), or nullptr for none: GIMP 3 names
  // its load with named arguments.
  PerHost<const char *> line;
  OnHosts hosts = {};
};

const ReadBackSave kReadBack[] = {
    {"read-back-uhd-whole", 3840, 2160, 0, 1, 1,
     {"'%s' will load as 2 \u00d7 2 sub-images of 1920 \u00d7 1080, the geometry its 16,588,800 bytes are "
      "guessed as; to load it as written, call file-raw-yuv-422-load-raw with width 3840, "
      "height 2160, subimages-x 1, subimages-y 1, raw-type 0",
      "'%s' will load as 2 \u00d7 2 sub-images of 1920 \u00d7 1080, the geometry its 16,588,800 bytes are "
      "guessed as; to load it as written, call file-raw-yuv-422-load with #:width 3840 "
      "#:height 2160 #:subimages-x 1 #:subimages-y 1 #:raw-type 0"}},
    {"read-back-2x2-of-4x3", 8, 6, 1, 2, 2,
     {"'%s' will load as one picture of 8 \u00d7 6, the geometry its 96 bytes are guessed as; to "
      "load it as written, call file-raw-yuv-422-load-raw with width 4, height 3, subimages-x 2, "
      "subimages-y 2, raw-type 1",
      "'%s' will load as one picture of 8 \u00d7 6, the geometry its 96 bytes are guessed as; to "
      "load it as written, call file-raw-yuv-422-load with #:width 4 #:height 3 "
      "#:subimages-x 2 #:subimages-y 2 #:raw-type 1"}},
    // Read back as written: a known HiRes matrix, one column of sub-images
    // (stored row after row like the whole picture), a size nothing fits.
    {"read-back-hires-as-written", 1280, 960, 0, 2, 2, nullptr},
    {"read-back-column-as-written", 8, 6, 0, 1, 2, nullptr},
    {"read-back-no-known-size", 10, 4, 0, 1, 1, nullptr},
};

// The UHD drawable is made in GIMP (its contents do not matter here); the
// others are random pictures.
std::string blank_image(int width, int height) {
  return "(rawyuv-new-image " + n(width) + " " + n(height) + ")";
}

// --- Images of more than one layer (harness/two_layer_image.h). ----------

struct LayeredSave {
  const char *name;
  const char *mode;
  PerHost<bool> whole_image;  // the visible image is written, else the active layer
};

const LayeredSave kLayered[] = {
    // The last values write what the user sees, as an interactive save does
    // (tests/dialog); with nothing to ask, GIMP's export needs no display.
    {"two-layers-last-values", "RUN-WITH-LAST-VALS", true},
    // A script's own call writes the drawable it names; GIMP 3 hands an
    // export the image as the user sees it in every run mode.
    {"two-layers-noninteractive", "RUN-NONINTERACTIVE", {false, true}},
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
  // The call alone: an image without a layer has no drawable to report on.
  std::string image = "(rawyuv-open-ppm " + q(input_ppm(gimp, c.name)) + ")";
  if (*c.convert != '\0')
    image = "(" + std::string(c.convert) + " " + image + ")";
  gimp.add_case(c.name, stored_form(c.stored, SAVE) + "(rawyuv-save-call " + c.mode + " " +
                            image + " " + q(target) + " 0 1 1)\n  '()");
}

void add_cases(GimpBatch &gimp) {
  for (const FailedSave &c : kFailedNothingStored)
    add_failed(gimp, c);

  for (const SaveCase &c : kSaves) {
    add_picture(gimp, c.name, random_picture(c.width, c.height, c.seed));
    if (c.leftover != nullptr)
      write_file(gimp.file(c.leftover), random_bytes(100, c.seed));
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

  for (const ConvertedSave &c : kConverted) {
    if (!c.hosts.runs_here())
      continue;
    add_picture(gimp, c.name, random_picture(8, 6, 92));
    gimp.add_case(c.name, "(let ((image (" + std::string(c.convert) + " (rawyuv-open-ppm " +
                              q(input_ppm(gimp, c.name)) + "))))\n    (rawyuv-save-call "
                              "RUN-NONINTERACTIVE image " + q(raw_path(gimp, c.name)) +
                              " 0 1 1)\n    (rawyuv-export image " + q(shown_ppm(gimp, c.name)) +
                              ")\n    (rawyuv-image-facts image))");
  }

  for (const DeviceTarget &c : kDeviceTargets) {
    add_picture(gimp, c.name, random_picture(c.width, c.height, 91));
    gimp.add_case(c.name, save_ppm("RUN-NONINTERACTIVE", input_ppm(gimp, c.name), "/dev/full", 0,
                                   1, 1));
  }

  for (const ReadBackSave &c : kReadBack) {
    if (!c.hosts.runs_here())
      continue;
    const std::string file = raw_path(gimp, c.name);
    std::string image;
    if (c.width * c.height > 100000) {
      image = blank_image(c.width, c.height);
    } else {
      add_picture(gimp, c.name, random_picture(c.width, c.height, 95));
      image = "(rawyuv-open-ppm " + q(input_ppm(gimp, c.name)) + ")";
    }
    std::string body = "(rawyuv-save RUN-NONINTERACTIVE " + image + " " + q(file) + " " +
                       n(c.raw_type) + " " + n(c.across) + " " + n(c.down) + ")";
    // Loaded back as the line says, and by extension, which guesses.
    if (c.line.here() != nullptr && !g_pictures[c.name].rgb.empty()) {
      const Geometry written{c.width / c.across, c.height / c.down, c.across, c.down};
      body += "\n  (rawyuv-file-load-and-export " + q(file) + " " +
              q(gimp.file(std::string(c.name) + ".guessed.ppm")) + ")\n  " +
              load_raw_and_export("RUN-NONINTERACTIVE", file, back_ppm(gimp, c.name), written,
                                  c.raw_type, 1);
    }
    gimp.add_case(c.name, body);
  }

  for (const OwnLayoutSave &c : kOwnLayout) {
    const Picture picture = own_layout_picture();
    const std::string file = raw_path(gimp, c.name);
    std::string image;
    if (c.loaded) {
      // The image holds what the file decodes to.
      write_file(file, encode_expected(picture, *c.loaded));
      g_pictures[c.name] = decode_expected(read_file(file), *c.loaded);
      const Geometry &g = c.loaded->geometry;
      image = "(rawyuv-load-with-geometry RUN-NONINTERACTIVE " + q(file) + " " + n(g.width) +
              " " + n(g.height) + " " + n(g.across) + " " + n(g.down) + " " +
              n(raw_type_of(c.loaded->order)) + " 1)";
    } else {
      add_picture(gimp, c.name, picture);
      image = "(rawyuv-open-ppm " + q(input_ppm(gimp, c.name)) + ")";
    }
    std::string body = "(let ((image " + image + "))\n  ";
    if (c.exported_before)
      body += "(rawyuv-save-call RUN-NONINTERACTIVE image " +
              q(gimp.file(std::string(c.name) + ".before.422")) + " " +
              n(raw_type_of(c.exported_before->order)) + " " +
              n(c.exported_before->geometry.across) + " " + n(c.exported_before->geometry.down) +
              ")\n  ";
    body += store_record(SAVE, c.stored) + "\n  (rawyuv-save-call " + c.mode + " image " +
            q(file) + " " + n(c.raw_type) + " " + n(c.across) + " " + n(c.down) +
            ")\n  '())";
    gimp.add_case(c.name, body);
  }

  for (const LayeredSave &c : kLayered) {
    add_picture(gimp, c.name, random_picture(40, 30, 96));
    gimp.add_case(c.name, store_record(SAVE, record(1, 1, 0, 0, 1, 1, 1)) + "\n  " +
                              "(rawyuv-save " + c.mode + " " +
                              two_layer_image(input_ppm(gimp, c.name)) + " " +
                              q(raw_path(gimp, c.name)) + " 1 1 1)");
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
  if (c.leftover != nullptr) {
    EXPECT_TRUE(o.printed("'" + raw_path(gimp(), c.name) +
                          "': an earlier save that did not finish left '" + c.leftover +
                          "' (100 bytes) beside it; remove that file once no save is running"))
        << o.describe();
  } else {
    EXPECT_FALSE(o.printed_containing("did not finish")) << o.describe();
  }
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

class OwnLayoutTest : public SaveInGimp, public ::testing::WithParamInterface<OwnLayoutSave> {};

TEST_P(OwnLayoutTest, ExportStartsFromTheImagesOwnLayout) {
  const OwnLayoutSave &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_TRUE(same_bytes(encode_expected(g_pictures[c.name], c.written),
                         read_file(raw_path(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Save, OwnLayoutTest, ::testing::ValuesIn(kOwnLayout),
                         param_name<OwnLayoutSave>);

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

// --- Converted copies. ------------------------------------------------------

class ConvertedSaveTest : public SaveInGimp, public ::testing::WithParamInterface<ConvertedSave> {};

TEST_P(ConvertedSaveTest, WritesWhatTheUserSeesAndLeavesTheImageAsItWas) {
  const ConvertedSave &c = GetParam();
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(c.hosts);
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("base-type"), c.base_type);
  EXPECT_EQ(o.int_fact("images"), 1);  // the copy is gone
  EXPECT_TRUE(same_bytes(encode_expected(read_ppm(shown_ppm(gimp(), c.name)),
                                         raw_format(8, 6, 1, 1, UYVY)),
                         read_file(raw_path(gimp(), c.name))));
}

INSTANTIATE_TEST_SUITE_P(Save, ConvertedSaveTest, ::testing::ValuesIn(kConverted),
                         param_name<ConvertedSave>);

// --- Images of more than one layer. ---------------------------------------

class LayeredSaveTest : public SaveInGimp, public ::testing::WithParamInterface<LayeredSave> {};

TEST_P(LayeredSaveTest, WritesWhatTheRunModeAsksFor) {
  const LayeredSave &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  const Picture expected = c.whole_image.here() ? composed(g_pictures[c.name]) : blue_layer();
  EXPECT_TRUE(same_bytes(encode_expected(expected, raw_format(expected.width, expected.height, 1,
                                                              1, YUYV)),
                         read_file(raw_path(gimp(), c.name))));
  // The export's copy is gone again; the case's own image stays.
  EXPECT_EQ(o.int_fact("images"), 1);
}

INSTANTIATE_TEST_SUITE_P(Save, LayeredSaveTest, ::testing::ValuesIn(kLayered),
                         param_name<LayeredSave>);

// --- Read back as another geometry. ----------------------------------------

class ReadBackTest : public SaveInGimp, public ::testing::WithParamInterface<ReadBackSave> {};

// The line says, only where it is so, that a load by extension reads
// another geometry, and how to load the file as written; both loads bear
// it out.
TEST_P(ReadBackTest, SaysHowToLoadAFileTheGuessWouldReadOtherwise) {
  const ReadBackSave &c = GetParam();
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(c.hosts);
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  const std::string file = raw_path(gimp(), c.name);
  if (c.line.here() == nullptr) {
    EXPECT_FALSE(o.printed_containing("will load as")) << o.describe();
    return;
  }
  EXPECT_TRUE(o.printed(fill(c.line.here(), file))) << o.describe();
  const Picture &picture = g_pictures[c.name];
  if (picture.rgb.empty())
    return;
  const RawFormat written =
      raw_format(c.width / c.across, c.height / c.down, c.across, c.down,
                 c.raw_type == 1 ? YUYV : UYVY);
  const Bytes bytes = read_file(file);
  EXPECT_TRUE(same_pixels(decode_expected(bytes, written), read_ppm(back_ppm(gimp(), c.name))));
  const Picture guessed = read_ppm(gimp().file(std::string(c.name) + ".guessed.ppm"));
  EXPECT_EQ(guessed.width, c.width);
  EXPECT_FALSE(same_pixels(decode_expected(bytes, written), guessed))
      << "the guess read the file as written";
}

INSTANTIATE_TEST_SUITE_P(Save, ReadBackTest, ::testing::ValuesIn(kReadBack),
                         param_name<ReadBackSave>);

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
