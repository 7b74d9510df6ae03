// How GIMP sees and calls the two procedures: their registration in the
// procedural database, the load and save handlers found by extension, and
// the calls the dispatcher refuses (unknown run modes, interactive calls
// without a display, too few save parameters).
//
// All cases of this file run in ONE start of GIMP (see harness/gimp_batch.h):
// the first test to run builds every input and one script for all cases,
// GIMP runs it once, and each TEST then checks the outcome of its own case.
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libgimp/gimp.h>

#include "harness/gimp_batch.h"
#include "harness/host.h"
#include "harness/outcome_checks.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"
#include "support/param_names.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;
using ::testing::MatchesRegex;

// gtest names a failing case by its name rather than by its bytes.
using rawyuv_test::operator<<;

// --- Registration. --------------------------------------------------------

struct Arg {
  int type;
  const char *name;
  const char *description;
};

const Arg kLoadArgs[] = {
    {GIMP_PDB_INT32, "run-mode", "Interactive, non-interactive"},
    {GIMP_PDB_STRING, "filename", "The name of the file to load"},
    {GIMP_PDB_STRING, "raw-filename", "The name entered"},
};

const Arg kSaveArgs[] = {
    {GIMP_PDB_INT32, "run-mode", "Interactive, non-interactive"},
    {GIMP_PDB_IMAGE, "image", "Input image"},
    {GIMP_PDB_DRAWABLE, "drawable", "Drawable to save"},
    {GIMP_PDB_STRING, "filename", "The name of the file to save the image in"},
    {GIMP_PDB_STRING, "raw-filename", "The name entered"},
    {GIMP_PDB_INT32, "raw-type", "0: UYVY 1:YUYV byte order."},
    {GIMP_PDB_INT32, "subimages-x", "number of horizontal subimage tiles 1 .. 5."},
    {GIMP_PDB_INT32, "subimages-y", "number of vertical subimage tiles 1 .. 5."},
};

const Arg kLoadRawArgs[] = {
    {GIMP_PDB_INT32, "run-mode", "Interactive, non-interactive"},
    {GIMP_PDB_STRING, "filename", "The name of the file to load"},
    {GIMP_PDB_STRING, "raw-filename", "The name entered"},
    {GIMP_PDB_INT32, "width", "width of one sub-image in pixels, 1 or more."},
    {GIMP_PDB_INT32, "height", "height of one sub-image in pixels, 1 or more."},
    {GIMP_PDB_INT32, "subimages-x", "number of horizontal subimage tiles 1 .. 5."},
    {GIMP_PDB_INT32, "subimages-y", "number of vertical subimage tiles 1 .. 5."},
    {GIMP_PDB_INT32, "raw-type", "0: UYVY 1:YUYV byte order."},
    {GIMP_PDB_INT32, "num-processors",
     "processors to decode with 1 .. 32; 0: GIMP's num-processors."},
};

const Arg kLoadValue = {GIMP_PDB_IMAGE, "image", "Output image"};

// GIMP 3 declares every argument of a procedure with a name, a type and,
// for an integer, its range and default, and calls take them by name.
struct NamedArg {
  const char *type;         // the GType's name
  const char *name;
  const char *description;  // nullptr: any, but some
  int min = 0, max = 0, fallback = 0;  // of an integer; fallback -1: any in the range
};

constexpr int kSide = 524288;  // GIMP's largest image side

const NamedArg kLoadArgs3[] = {
    {"GimpRunMode", "run-mode", "The run mode"},
    {"GFile", "file", "The file to load"},
    // 0 (the default): guessed from the file's size.
    {"gint", "width", nullptr, 0, kSide, 0},
    {"gint", "height", nullptr, 0, kSide, 0},
    {"gint", "subimages-x", "number of horizontal subimage tiles 1 .. 5.", 1, 5, 1},
    {"gint", "subimages-y", "number of vertical subimage tiles 1 .. 5.", 1, 5, 1},
    {"gint", "raw-type", "0: UYVY 1:YUYV byte order.", 0, 1, 0},
    // By default GIMP's own number of processors, which depends on its gimprc.
    {"gint", "num-processors", nullptr, 1, 32, -1},
    // 0: 8-bit, 1: float.
    {"gint", "precision", nullptr, 0, 1, 0},
};

const NamedArg kExportArgs3[] = {
    {"GimpRunMode", "run-mode", "The run mode"},
    {"GimpImage", "image", "The image to export"},
    {"GFile", "file", "The file to export to"},
    {"GimpExportOptions", "options", nullptr},
    {"gint", "raw-type", "0: UYVY 1:YUYV byte order.", 0, 1, 0},
    {"gint", "subimages-x", "number of horizontal subimage tiles 1 .. 5.", 1, 5, 1},
    {"gint", "subimages-y", "number of vertical subimage tiles 1 .. 5.", 1, 5, 1},
};

const NamedArg kLoadValue3 = {"GimpImage", "image", "Output image"};

// The registration each host has, checked by the tests of that host.
constexpr OnHosts kPositional = gimp2_only("GIMP 3 registers named arguments");
constexpr OnHosts kExactProcedure =
    gimp2_only("GIMP 3's load takes the geometry by name, with no second load procedure");
constexpr OnHosts kNamed = gimp3_only("GIMP 2.10 registers positional parameters");

size_t load_arg_count() { return on_gimp3() ? std::size(kLoadArgs3) : std::size(kLoadArgs); }
size_t save_arg_count() { return on_gimp3() ? std::size(kExportArgs3) : std::size(kSaveArgs); }

// The load help: these sentences in this order, one blank apart, with two
// web addresses of the author's choice.
const char *const kLoadHelpParts[] = {
    "Load raw YCbCr .422 image files that were shot in SILENT mode with Canon EOS Cameras that "
    "are running the free MagicLantern software add on (using raw_type 0:UYVY). "
    "load supports both single images and MagicLantern HiRes images, that are tiled images "
    "built up as a matrix of N \u00d7 M subimages in one file. "
    "This file load plug-in uses a singlethread and a multithreaded implementation that runs "
    "faster on systems with more than one Processor. (but uses more memory resources than the "
    "singlethreded implementation) "
    "Note that there are other YUV colormodel variants that are not supported here. "
    "Read more about YUV variants at ",
    nullptr,  // a web address
    " Note that there is another plug-in for the GIMP that supports a variety of raw file types "
    "at ",
    nullptr,  // a web address
    " (but this does NOT work properly on .422 files written by MagicLantern).",
};

constexpr char kSaveHelp[] =
    "Dump images to disk in raw YCbCr format optionally as single image or tiled as matrix of "
    "subimages (same style as MagicLantern HiRes silent mode pictures)";

std::string regex_literal(const std::string &text) {
  std::string out;
  for (const char c : text) {
    if (std::string(".[]{}()\\*+?|^$").find(c) != std::string::npos)
      out += '\\';
    out += c;
  }
  return out;
}

std::string load_help_pattern() {
  std::string pattern;
  for (const char *part : kLoadHelpParts)
    pattern += part == nullptr ? "https?://[^ ]+" : regex_literal(part);
  return pattern;
}

// --- Handlers chosen by extension. ---------------------------------------

const char *const kExtensions[] = {"422", "UYVY", "yuyv", "YUV-422"};

std::string by_extension_name(const char *extension) {
  std::string name = std::string("load-by-extension-") + extension;
  for (char &c : name)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return name;
}

// --- Calls that must be refused. ------------------------------------------

constexpr char kLoadCallingError[] =
    "Procedure execution of file-raw-yuv-422-load failed on invalid input arguments";
constexpr char kSaveCallingError[] =
    "Procedure execution of file-raw-yuv-422-save failed on invalid input arguments";

// The save procedure called with only the first `count` of its parameters.
struct ShortCall {
  const char *name;
  int count;
  int status;              // what the save returns
  bool prints_size_line;   // the plug-in looked at the drawable, so it got the call
};

// GIMP 3 calls plug-in procedures by name; the helper is a 2.10 plug-in.
constexpr OnHosts kCounted = gimp2_only("GIMP 3 takes arguments by name, a count cannot be short");

const ShortCall kShortCalls[] = {
    {"save-with-8-parameters", 8, GIMP_PDB_SUCCESS, true},
    {"save-with-7-parameters", 7, GIMP_PDB_CALLING_ERROR, true},
    {"save-with-3-parameters", 3, GIMP_PDB_CALLING_ERROR, true},
    {"save-with-1-parameter", 1, GIMP_PDB_CALLING_ERROR, false},
};

// --- What GIMP 3 keeps of a call. ------------------------------------------
// GIMP 3 keeps a procedure's values itself, after a confirmed interactive
// run only (the dialog tests show that), and hands them back to a run with
// the last values, whatever the call gives; with none kept, such a run
// takes the call's arguments.

constexpr OnHosts kKeptByGimp3 = gimp3_only("GIMP 2.10 keeps what the plug-in stores");
const RawYuvVals kKept20x2 = record(1, 1, 20, 2, 1, 1, 1);  // 80 bytes, no known size

// --- The one GIMP run of this file. --------------------------------------

Picture g_save_input;   // 10 x 4, random: 80 bytes fit no known size or shape
Bytes g_load_input;     // 4 x 3 UYVY, random
std::map<std::string, Bytes> g_by_extension;

std::string out_ppm(const GimpBatch &gimp, const std::string &name) {
  return gimp.file(name + ".out.ppm");
}

void add_cases(GimpBatch &gimp) {
  const std::string helper = env_or("RAWYUV_CALL_SAVE_HELPER", "");
  if (helper.empty())
    throw std::runtime_error("RAWYUV_CALL_SAVE_HELPER does not name the test plug-in");
  if (kCounted.runs_here())
    gimp.install_plugin(helper);

  gimp.add_case("load-info", "(rawyuv-proc-facts " + q(LOAD) + ")");
  gimp.add_case("save-info", "(rawyuv-proc-facts " + q(SAVE) + ")");
  for (size_t i = 0; i < load_arg_count(); ++i)
    gimp.add_case("load-arg-" + n(i), "(rawyuv-arg-facts " + q(LOAD) + " " + n(i) + ")");
  for (size_t i = 0; i < save_arg_count(); ++i)
    gimp.add_case("save-arg-" + n(i), "(rawyuv-arg-facts " + q(SAVE) + " " + n(i) + ")");
  gimp.add_case("load-value-0", "(rawyuv-value-facts " + q(LOAD) + " 0)");
  if (kExactProcedure.runs_here()) {
    gimp.add_case("load-raw-info", "(rawyuv-proc-facts " + q(LOAD_RAW) + ")");
    for (size_t i = 0; i < std::size(kLoadRawArgs); ++i)
      gimp.add_case("load-raw-arg-" + n(i),
                    "(rawyuv-arg-facts " + q(LOAD_RAW) + " " + n(i) + ")");
    gimp.add_case("load-raw-value-0", "(rawyuv-value-facts " + q(LOAD_RAW) + " 0)");
  }

  uint32_t seed = 100;
  for (const char *extension : kExtensions) {
    const std::string name = by_extension_name(extension);
    const std::string file = gimp.file(name + "." + extension);
    g_by_extension[name] = random_bytes(24, ++seed);
    write_file(file, g_by_extension[name]);
    gimp.add_case(name, "(rawyuv-file-load-and-export " + q(file) + " " +
                            q(out_ppm(gimp, name)) + ")");
  }

  g_save_input = random_picture(10, 4, 120);
  const std::string input = gimp.file("input-10x4.ppm");
  write_ppm(input, g_save_input);
  const std::string open_input = "(rawyuv-open-ppm " + q(input) + ")";
  gimp.add_case("save-by-extension", "(rawyuv-file-save " + open_input + " " +
                                         q(raw_path(gimp, "save-by-extension")) + ")");

  g_load_input = random_bytes(24, 121);
  const std::string loadable = gimp.file("loadable-4x3.422");
  write_file(loadable, g_load_input);
  gimp.add_case("load-run-mode-7",
                load_and_export("7", loadable, out_ppm(gimp, "load-run-mode-7")));
  gimp.add_case("load-raw-run-mode-7",
                load_raw_and_export("7", loadable, out_ppm(gimp, "load-raw-run-mode-7"),
                                    geometry(4, 3, 1, 1), 0, 1));
  gimp.add_case("load-interactive",
                load_and_export("RUN-INTERACTIVE", loadable, out_ppm(gimp, "load-interactive")));
  gimp.add_case("load-interactive-missing",
                load_and_export("RUN-INTERACTIVE", gimp.file("missing.422"),
                                out_ppm(gimp, "load-interactive-missing")));
  gimp.add_case("save-run-mode-7",
                save_ppm("7", input, raw_path(gimp, "save-run-mode-7"), 0, 1, 1));
  gimp.add_case("save-interactive",
                save_ppm("RUN-INTERACTIVE", input, raw_path(gimp, "save-interactive"), 0, 1, 1));

  if (kKeptByGimp3.runs_here()) {
    const std::string eighty = gimp.file("eighty-bytes.raw");
    write_file(eighty, random_bytes(80, 122));
    // Before anything is kept for the export.
    gimp.add_case("export-last-values-nothing-kept",
                  save_ppm("RUN-WITH-LAST-VALS", input, raw_path(gimp, "export-nothing-kept"), 1,
                           2, 2) +
                      "\n  (list (list \"kept\" (rawyuv-stored " + q(SAVE) + ")))");
    gimp.add_case("noninteractive-keeps-nothing",
                  "(rawyuv-load-with-geometry RUN-NONINTERACTIVE " + q(eighty) +
                      " 10 4 1 1 0 1)\n  " + save_ppm("RUN-NONINTERACTIVE", input,
                                                    raw_path(gimp, "export-keeps-nothing"), 1, 2, 2) +
                      "\n  (list (list \"load-kept\" (rawyuv-stored " + q(LOAD) +
                      ")) (list \"export-kept\" (rawyuv-stored " + q(SAVE) + ")))");
    gimp.add_case("last-values-over-the-call",
                  store_record(LOAD, kKept20x2) + "\n  (let ((image (rawyuv-load-with-geometry "
                      "RUN-WITH-LAST-VALS " + q(eighty) + " 10 4 1 1 0 1)))\n    (rawyuv-export image " +
                      q(out_ppm(gimp, "last-values-over-the-call")) +
                      ")\n    (rawyuv-image-facts image))");
  }

  if (kCounted.runs_here())
    for (const ShortCall &c : kShortCalls)
      gimp.add_case(c.name, "(rawyuv-call-save-with-count " + open_input + " " +
                                q(raw_path(gimp, c.name)) + " " + n(c.count) + ")");
}

class ProceduresInGimp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gimp(); }
  static GimpBatch &gimp() { return shared_batch("procedures", add_cases); }
  static const CaseOutcome &outcome(const std::string &name) { return gimp().result(name); }

  static void expect_arg(const std::string &name, const Arg &arg) {
    SCOPED_TRACE(name);
    const CaseOutcome &o = outcome(name);
    ASSERT_TRUE(o.ok) << o.describe();
    EXPECT_EQ(o.int_fact("type"), arg.type);
    EXPECT_EQ(o.fact("name"), arg.name);
    EXPECT_EQ(o.fact("description"), arg.description);
  }

  static void expect_named_arg(const std::string &name, const NamedArg &arg) {
    SCOPED_TRACE(name);
    const CaseOutcome &o = outcome(name);
    ASSERT_TRUE(o.ok) << o.describe();
    EXPECT_EQ(o.fact("type"), arg.type);
    EXPECT_EQ(o.fact("name"), arg.name);
    if (arg.description != nullptr) {
      EXPECT_EQ(o.fact("description"), arg.description);
    } else {
      EXPECT_NE(o.fact("description"), "");
    }
    if (std::string(arg.type) == "gint") {
      EXPECT_EQ(o.int_fact("min"), arg.min);
      EXPECT_EQ(o.int_fact("max"), arg.max);
      if (arg.fallback >= 0) {
        EXPECT_EQ(o.int_fact("default"), arg.fallback);
      } else {
        EXPECT_GE(o.int_fact("default"), arg.min);
        EXPECT_LE(o.int_fact("default"), arg.max);
      }
    }
  }

  // What the two procedures say of themselves, in either GIMP.
  static void expect_documented(const CaseOutcome &load, const CaseOutcome &save) {
    ASSERT_TRUE(load.ok) << load.describe();
    ASSERT_TRUE(save.ok) << save.describe();
    EXPECT_EQ(load.fact("blurb"), "Load raw YUV422 (YCbCr) images, specifying image information");
    EXPECT_THAT(load.fact("help"), MatchesRegex(load_help_pattern()));
    EXPECT_EQ(save.fact("blurb"), "Dump images to disk in raw YUV422(YCbCr) format");
    EXPECT_EQ(save.fact("help"), kSaveHelp);
    for (const CaseOutcome *o : {&load, &save}) {
      EXPECT_FALSE(o->fact("author").empty());
      EXPECT_EQ(o->fact("copyright"), o->fact("author"));
      EXPECT_EQ(o->fact("author"), load.fact("author"));
      EXPECT_EQ(o->fact("date"), "Oct 2012");
      EXPECT_EQ(o->int_fact("proc-type"), GIMP_PLUGIN);
    }
  }
};

// --- Registration. --------------------------------------------------------

TEST_F(ProceduresInGimp, LoadIsRegisteredWithThreeArgumentsAndOneValue) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kPositional);
  const CaseOutcome &o = outcome("load-info");
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.fact("blurb"), "Load raw YUV422 (YCbCr) images, specifying image information");
  EXPECT_THAT(o.fact("help"), MatchesRegex(load_help_pattern()));
  EXPECT_FALSE(o.fact("author").empty());
  EXPECT_EQ(o.fact("copyright"), o.fact("author"));
  EXPECT_EQ(o.fact("date"), "Oct 2012");
  EXPECT_EQ(o.int_fact("proc-type"), GIMP_PLUGIN);
  EXPECT_EQ(o.int_fact("num-args"), 3);
  EXPECT_EQ(o.int_fact("num-values"), 1);
  for (size_t i = 0; i < std::size(kLoadArgs); ++i)
    expect_arg("load-arg-" + n(i), kLoadArgs[i]);
  expect_arg("load-value-0", kLoadValue);
}

TEST_F(ProceduresInGimp, SaveIsRegisteredWithEightArgumentsAndNoValue) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kPositional);
  const CaseOutcome &o = outcome("save-info");
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.fact("blurb"), "Dump images to disk in raw YUV422(YCbCr) format");
  EXPECT_EQ(o.fact("help"), kSaveHelp);
  EXPECT_FALSE(o.fact("author").empty());
  EXPECT_EQ(o.fact("copyright"), o.fact("author"));
  EXPECT_EQ(o.fact("author"), outcome("load-info").fact("author"));
  EXPECT_EQ(o.fact("date"), "Oct 2012");
  EXPECT_EQ(o.int_fact("proc-type"), GIMP_PLUGIN);
  EXPECT_EQ(o.int_fact("num-args"), 8);
  EXPECT_EQ(o.int_fact("num-values"), 0);
  for (size_t i = 0; i < std::size(kSaveArgs); ++i)
    expect_arg("save-arg-" + n(i), kSaveArgs[i]);
}

// GIMP 3: the 2.10 texts, a load with the geometry as named arguments
// (0 x 0 for a guess), an export with the matrix and the byte order.
TEST_F(ProceduresInGimp, LoadAndExportAreRegisteredWithNamedArguments) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kNamed);
  const CaseOutcome &load = outcome("load-info");
  const CaseOutcome &save = outcome("save-info");
  expect_documented(load, save);
  EXPECT_EQ(load.fact("menu-label"), "Raw YUV422 image data");
  EXPECT_EQ(load.int_fact("num-args"), int(std::size(kLoadArgs3)));
  EXPECT_EQ(load.int_fact("num-values"), 1);
  EXPECT_EQ(save.int_fact("num-args"), int(std::size(kExportArgs3)));
  EXPECT_EQ(save.int_fact("num-values"), 0);
  for (size_t i = 0; i < std::size(kLoadArgs3); ++i)
    expect_named_arg("load-arg-" + n(i), kLoadArgs3[i]);
  expect_named_arg("load-value-0", kLoadValue3);
  for (size_t i = 0; i < std::size(kExportArgs3); ++i)
    expect_named_arg("save-arg-" + n(i), kExportArgs3[i]);
}

TEST_F(ProceduresInGimp, ExactLoadIsRegisteredWithNineArgumentsAndOneValue) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kExactProcedure);
  const CaseOutcome &o = outcome("load-raw-info");
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.fact("blurb"), "Load raw YUV422 (YCbCr) images with the geometry given, without "
                             "guessing it from the file size");
  EXPECT_THAT(o.fact("help"), ::testing::HasSubstr("exactly as given"));
  EXPECT_EQ(o.fact("author"), outcome("load-info").fact("author"));
  EXPECT_EQ(o.int_fact("proc-type"), GIMP_PLUGIN);
  EXPECT_EQ(o.int_fact("num-args"), 9);
  EXPECT_EQ(o.int_fact("num-values"), 1);
  for (size_t i = 0; i < std::size(kLoadRawArgs); ++i)
    expect_arg("load-raw-arg-" + n(i), kLoadRawArgs[i]);
  expect_arg("load-raw-value-0", kLoadValue);
}

// --- Handlers by extension. ------------------------------------------------

TEST_F(ProceduresInGimp, GimpOpensEveryRegisteredExtensionWithTheRawLoader) {
  for (const char *extension : kExtensions) {
    const std::string name = by_extension_name(extension);
    SCOPED_TRACE(name);
    const CaseOutcome &o = outcome(name);
    ASSERT_TRUE(o.ok) << o.describe();
    EXPECT_EQ(o.fact("filename"), loaded_image_file(gimp().file(name + "." + extension)));
    EXPECT_EQ(o.fact("layer-name"), "Background");
    // 24 bytes are a 4 x 3 picture; nothing is stored, so the byte order is UYVY.
    EXPECT_TRUE(same_pixels(decode_expected(g_by_extension[name], raw_format(4, 3, 1, 1, UYVY)),
                            read_ppm(out_ppm(gimp(), name))));
  }
}

TEST_F(ProceduresInGimp, GimpSavesByExtensionAsOneUyvyPicture) {
  // gimp-file-save passes 0 for the save's own parameters: UYVY, and a
  // matrix of 0 x 0 brought to 1 x 1.
  const CaseOutcome &o = outcome("save-by-extension");
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_TRUE(same_bytes(encode_expected(g_save_input, raw_format(10, 4, 1, 1, UYVY)),
                         read_file(raw_path(gimp(), "save-by-extension"))));
}

// --- Refused calls. -------------------------------------------------------

// GIMP 3 turns a run mode it does not know into the argument's default,
// non-interactive, before the plug-in sees the call.
constexpr OnHosts kRunModeChecked =
    gimp2_only("GIMP 3 calls with an unknown run mode as non-interactive ones");

TEST_F(ProceduresInGimp, UnknownRunModeIsACallingErrorWithoutMessage) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kRunModeChecked);
  const CaseOutcome &load = outcome("load-run-mode-7");
  ASSERT_TRUE(load.reported);
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(load.error, kLoadCallingError);
  EXPECT_EQ(load.int_fact("images"), 0);

  const CaseOutcome &exact = outcome("load-raw-run-mode-7");
  ASSERT_TRUE(exact.reported);
  EXPECT_FALSE(exact.ok);
  EXPECT_EQ(exact.error, "Procedure execution of file-raw-yuv-422-load-raw failed on invalid "
                         "input arguments");
  EXPECT_EQ(exact.int_fact("images"), 0);

  const CaseOutcome &save = outcome("save-run-mode-7");
  ASSERT_TRUE(save.reported);
  EXPECT_FALSE(save.ok);
  EXPECT_EQ(save.error, kSaveCallingError);
  EXPECT_FALSE(file_exists(raw_path(gimp(), "save-run-mode-7")));
}

TEST_F(ProceduresInGimp, UnknownRunModeIsTakenAsNonInteractiveByGimp3) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(gimp3_only("GIMP 2.10 passes the run mode on as it is"));
  expect_loaded_image(outcome("load-run-mode-7"), 4, 3);
  EXPECT_TRUE(same_pixels(decode_expected(g_load_input, raw_format(4, 3, 1, 1, UYVY)),
                          read_ppm(out_ppm(gimp(), "load-run-mode-7"))));
  ASSERT_TRUE(outcome("save-run-mode-7").ok) << outcome("save-run-mode-7").describe();
  EXPECT_TRUE(same_bytes(encode_expected(g_save_input, raw_format(10, 4, 1, 1, UYVY)),
                         read_file(raw_path(gimp(), "save-run-mode-7"))));
}

// ctest runs GIMP without DISPLAY (see CMakeLists.txt): an interactive call
// cannot show its dialog and says so, instead of ending the plug-in.
TEST_F(ProceduresInGimp, InteractiveCallsWithoutDisplayFailSayingSo) {
  const std::string hint = "; without one, call with RUN-NONINTERACTIVE or RUN-WITH-LAST-VALS";
  const CaseOutcome &load = outcome("load-interactive");
  ASSERT_TRUE(load.reported);
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(load.error, "Procedure execution of file-raw-yuv-422-load failed: "
                        "Could not open a display for the dialog of '" +
                            gimp().file("loadable-4x3.422") + "'" + hint);
  EXPECT_EQ(load.int_fact("images"), 0);

  const CaseOutcome &save = outcome("save-interactive");
  ASSERT_TRUE(save.reported);
  EXPECT_FALSE(save.ok);
  EXPECT_EQ(save.error, host_text("Procedure execution of file-raw-yuv-422-save failed: "
                                  "Could not open a display for the dialog of '" +
                                  raw_path(gimp(), "save-interactive") + "'" + hint));
  EXPECT_FALSE(file_exists(raw_path(gimp(), "save-interactive")));
}

// The file is opened before the dialog is asked for, so a missing file is
// reported as such, display or not.
TEST_F(ProceduresInGimp, InteractiveLoadOfAMissingFileSaysItCannotBeOpened) {
  RAWYUV_EXPECT_ON_THIS_HOST(refused_by_gimp3(kGimp3RefusesTheFile),
                             outcome("load-interactive-missing"));
  const CaseOutcome &o = outcome("load-interactive-missing");
  ASSERT_TRUE(o.reported);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "Procedure execution of file-raw-yuv-422-load failed: Could not open '" +
                         gimp().file("missing.422") + "' for reading: No such file or directory");
  EXPECT_EQ(o.int_fact("images"), 0);
  EXPECT_TRUE(o.printed_containing("file does not exist or is not readable.")) << o.describe();
}

// --- Kept values. --------------------------------------------------------------

// With nothing kept, a last-values run takes the call's own byte order;
// its matrix, like a kept one, is no layout of this image (which did not
// come from a .422 and is no known shape), so the picture is written whole.
TEST_F(ProceduresInGimp, Gimp3ExportsWithTheCallsByteOrderWhenNothingIsKept) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kKeptByGimp3);
  const CaseOutcome &o = outcome("export-last-values-nothing-kept");
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.fact("kept"), "none");
  EXPECT_TRUE(same_bytes(encode_expected(g_save_input, raw_format(10, 4, 1, 1, YUYV)),
                         read_file(raw_path(gimp(), "export-nothing-kept"))));
}

TEST_F(ProceduresInGimp, Gimp3KeepsNothingOfNonInteractiveCalls) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kKeptByGimp3);
  const CaseOutcome &o = outcome("noninteractive-keeps-nothing");
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.fact("load-kept"), "none");
  EXPECT_EQ(o.fact("export-kept"), "none");
  EXPECT_TRUE(same_bytes(encode_expected(g_save_input, raw_format(5, 2, 2, 2, YUYV)),
                         read_file(raw_path(gimp(), "export-keeps-nothing"))));
}

TEST_F(ProceduresInGimp, Gimp3LoadsWithTheKeptValuesOverTheCallsOwn) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kKeptByGimp3);
  const CaseOutcome &o = outcome("last-values-over-the-call");
  expect_loaded_image(o, 20, 2);
  EXPECT_TRUE(same_pixels(decode_expected(random_bytes(80, 122), raw_format(20, 2, 1, 1, YUYV)),
                          read_ppm(out_ppm(gimp(), "last-values-over-the-call"))));
}

class ShortCallTest : public ProceduresInGimp, public ::testing::WithParamInterface<ShortCall> {};

// GIMP passes a call with fewer parameters than declared on to the plug-in
// unchanged (the plug-in's line about the drawable's size shows that it ran
// with that drawable); the plug-in refuses every count but 8, without a
// message, and writes nothing.
TEST_P(ShortCallTest, OnlyAllEightParametersWrite) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kCounted);
  const ShortCall &c = GetParam();
  const CaseOutcome &o = outcome(c.name);
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("status"), c.status);
  EXPECT_EQ(o.fact("message"), "");
  EXPECT_EQ(o.printed("size:80 bytes (failed to guess width/height)"), c.prints_size_line)
      << o.describe();
  const std::string file = raw_path(gimp(), c.name);
  if (c.status == GIMP_PDB_SUCCESS) {
    EXPECT_TRUE(same_bytes(encode_expected(g_save_input, raw_format(10, 4, 1, 1, UYVY)),
                           read_file(file)));
  } else {
    EXPECT_FALSE(file_exists(file));
  }
}

INSTANTIATE_TEST_SUITE_P(Procedures, ShortCallTest, ::testing::ValuesIn(kShortCalls),
                         param_name<ShortCall>);

// --- What GIMP 2.10 keeps across restarts. ---------------------------------
// GIMP 2.10 forgets its data store at every restart; the plug-in keeps the
// last confirmed values in the profile (<procedure>.last; the dialog tests
// show them written), which a new session reads while its store holds none,
// with the same handling of hostile blocks. A GIMP of its own starts here
// over a profile holding what an earlier session left: a load record, and
// a save record one byte too long.

constexpr OnHosts kKeptByThePlugIn = gimp2_only("GIMP 3 keeps its last values itself");
const RawYuvVals kKeptLoad = record(1, 1, 10, 4, 1, 1, 1);

class KeptAcrossRestart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (kKeptByThePlugIn.runs_here())
      gimp();
  }
  static GimpBatch &gimp() {
    static const std::unique_ptr<GimpBatch> batch(start());
    return *batch;
  }
  static const CaseOutcome &outcome(const std::string &name) { return gimp().result(name); }

 private:
  static GimpBatch *start() {
    auto *batch = new GimpBatch("restart");
    const Bytes load = record_bytes(kKeptLoad);
    Bytes save = record_bytes(record(1, 1, 0, 0, 2, 2, 1));
    save.push_back(0);
    batch->write_profile_file(std::string(LOAD) + ".last", std::string(load.begin(), load.end()));
    batch->write_profile_file(std::string(SAVE) + ".last", std::string(save.begin(), save.end()));
    const std::string eighty = batch->file("eighty.422");
    write_file(eighty, random_bytes(80, 130));
    batch->add_case("load-last-values", load_and_export("RUN-WITH-LAST-VALS", eighty,
                                                        batch->file("eighty.ppm")));
    write_ppm(batch->file("in.ppm"), random_picture(10, 4, 131));
    batch->add_case("save-last-values", save_ppm("RUN-WITH-LAST-VALS", batch->file("in.ppm"),
                                                 batch->file("out.422"), 0, 1, 1));
    batch->run();
    return batch;
  }
};

TEST_F(KeptAcrossRestart, ALoadWithTheLastValuesTakesWhatTheEarlierSessionKept) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kKeptByThePlugIn);
  const CaseOutcome &o = outcome("load-last-values");
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("width"), 10);
  EXPECT_EQ(o.int_fact("height"), 4);
  EXPECT_TRUE(same_pixels(decode_expected(read_file(gimp().file("eighty.422")),
                                          raw_format(10, 4, 1, 1, YUYV)),
                          read_ppm(gimp().file("eighty.ppm"))));
}

TEST_F(KeptAcrossRestart, AKeptBlockOfAnotherLengthIsIgnored) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kKeptByThePlugIn);
  const CaseOutcome &o = outcome("save-last-values");
  ASSERT_TRUE(o.reported) << o.describe();
  EXPECT_FALSE(o.ok) << o.describe();
  EXPECT_THAT(o.error, ::testing::HasSubstr("no values are stored yet"));
  EXPECT_TRUE(o.printed("file-raw-yuv-422-save: ignoring stored values of 29 bytes (expected 28)"))
      << o.describe();
  EXPECT_FALSE(file_exists(gimp().file("out.422")));
}

}  // namespace
