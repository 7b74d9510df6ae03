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
#include <ostream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libgimp/gimp.h>

#include "harness/gimp_batch.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"
#include "support/param_names.h"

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

// The load help: these sentences in this order, one blank apart, with two
// web addresses of the author's choice.
const char *const kLoadHelpParts[] = {
    "Load raw YCbCr .422 image files that were shot in SILENT mode with Canon EOS Cameras that "
    "are running the free MagicLantern software add on (using raw_type 0:UYVY). "
    "load supports both single images and MagicLantern HiRes images, that are tiled images "
    "built up as a matrix of NxM subimages in one file. "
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

const ShortCall kShortCalls[] = {
    {"save-with-8-parameters", 8, GIMP_PDB_SUCCESS, true},
    {"save-with-7-parameters", 7, GIMP_PDB_CALLING_ERROR, true},
    {"save-with-3-parameters", 3, GIMP_PDB_CALLING_ERROR, true},
    {"save-with-1-parameter", 1, GIMP_PDB_CALLING_ERROR, false},
};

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
  gimp.install_plugin(helper);

  gimp.add_case("load-info", "(rawyuv-proc-facts " + q(LOAD) + ")");
  gimp.add_case("save-info", "(rawyuv-proc-facts " + q(SAVE) + ")");
  for (size_t i = 0; i < std::size(kLoadArgs); ++i)
    gimp.add_case("load-arg-" + n(i), "(rawyuv-arg-facts " + q(LOAD) + " " + n(i) + ")");
  for (size_t i = 0; i < std::size(kSaveArgs); ++i)
    gimp.add_case("save-arg-" + n(i), "(rawyuv-arg-facts " + q(SAVE) + " " + n(i) + ")");
  gimp.add_case("load-value-0", "(rawyuv-value-facts " + q(LOAD) + " 0)");
  gimp.add_case("load-raw-info", "(rawyuv-proc-facts " + q(LOAD_RAW) + ")");
  for (size_t i = 0; i < std::size(kLoadRawArgs); ++i)
    gimp.add_case("load-raw-arg-" + n(i), "(rawyuv-arg-facts " + q(LOAD_RAW) + " " + n(i) + ")");
  gimp.add_case("load-raw-value-0", "(rawyuv-value-facts " + q(LOAD_RAW) + " 0)");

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
};

// --- Registration. --------------------------------------------------------

TEST_F(ProceduresInGimp, LoadIsRegisteredWithThreeArgumentsAndOneValue) {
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

TEST_F(ProceduresInGimp, ExactLoadIsRegisteredWithNineArgumentsAndOneValue) {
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
    EXPECT_EQ(o.fact("filename"), gimp().file(name + "." + extension));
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

TEST_F(ProceduresInGimp, UnknownRunModeIsACallingErrorWithoutMessage) {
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
  EXPECT_EQ(save.error, "Procedure execution of file-raw-yuv-422-save failed: "
                        "Could not open a display for the dialog of '" +
                            raw_path(gimp(), "save-interactive") + "'" + hint);
  EXPECT_FALSE(file_exists(raw_path(gimp(), "save-interactive")));
}

// The file is opened before the dialog is asked for, so a missing file is
// reported as such, display or not.
TEST_F(ProceduresInGimp, InteractiveLoadOfAMissingFileSaysItCannotBeOpened) {
  const CaseOutcome &o = outcome("load-interactive-missing");
  ASSERT_TRUE(o.reported);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "Procedure execution of file-raw-yuv-422-load failed: Could not open '" +
                         gimp().file("missing.422") + "' for reading: No such file or directory");
  EXPECT_EQ(o.int_fact("images"), 0);
  EXPECT_TRUE(o.printed_containing("file does not exist or is not readable.")) << o.describe();
}

class ShortCallTest : public ProceduresInGimp, public ::testing::WithParamInterface<ShortCall> {};

// GIMP passes a call with fewer parameters than declared on to the plug-in
// unchanged (the plug-in's line about the drawable's size shows that it ran
// with that drawable); the plug-in refuses every count but 8, without a
// message, and writes nothing.
TEST_P(ShortCallTest, OnlyAllEightParametersWrite) {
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

}  // namespace
