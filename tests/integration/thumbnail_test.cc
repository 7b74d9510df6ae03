// The thumbnail procedure that GIMP's Open dialog calls for its preview, in
// a real GIMP: its registration as the load procedure's thumbnail loader
// with the file type, the thumbnail it hands over (the core's, pixel for
// pixel, close to the whole picture scaled down) with the full picture's
// size, and the files it makes no thumbnail of.
//
// All cases run in ONE start of GIMP (see harness/gimp_batch.h).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libgimp/gimp.h>

#include "core/load/input_file.h"
#include "core/thumbnail/thumbnail_decode.h"
#include "harness/gimp_batch.h"
#include "harness/host.h"
#include "harness/host_checks.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"
#include "support/picture_like.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;

constexpr char THUMB[] = "file-raw-yuv-422-load-thumb";

// --- Registration. --------------------------------------------------------

struct Spec {
  PerHost<std::string> type;  // GIMP 2.10's PDB type number, GIMP 3's type name
  PerHost<std::string> name;
};

std::string pdb(GimpPDBArgType type) { return std::to_string(int(type)); }

const std::vector<Spec> kThumbArgs = {
    {{pdb(GIMP_PDB_STRING), "GFile"}, {"filename", "file"}},
    {{pdb(GIMP_PDB_INT32), "gint"}, {"thumb-size"}},
};
const std::vector<Spec> kThumbValues = {
    {{pdb(GIMP_PDB_IMAGE), "GimpImage"}, {"image"}},
    {{pdb(GIMP_PDB_INT32), "gint"}, {"image-width"}},
    {{pdb(GIMP_PDB_INT32), "gint"}, {"image-height"}},
    {{pdb(GIMP_PDB_INT32), "GimpImageType"}, {"image-type"}},
    {{pdb(GIMP_PDB_INT32), "gint"}, {"num-layers"}},
};

// --- Thumbnails. ----------------------------------------------------------

struct ThumbCase {
  const char *name;
  Geometry geometry;        // the file holds exactly this picture's bytes
  int size;                 // thumb-size asked
  int width, height;        // of the thumbnail image
  const RawYuvVals *kept;   // values kept for the load before the call, or none
};

// A record the dialog would have kept for another file: never taken.
const RawYuvVals kKept1000x500Yuyv = record(1, 1, 1000, 500, 1, 1, 1);

const ThumbCase kThumbCases[] = {
    {"single-1920x1080-at-128", geometry(1920, 1080, 1, 1), 128, 128, 72, nullptr},
    {"hires-2x2-of-1024x680-at-256", geometry(1024, 680, 2, 2), 256, 256, 170, nullptr},
    {"shape-40x30-smaller-than-asked", geometry(40, 30, 1, 1), 128, 40, 30, nullptr},
    {"kept-values-not-taken", geometry(1920, 1080, 1, 1), 256, 256, 144, &kKept1000x500Yuyv},
};

// Files without a thumbnail: the call fails, no image is left, and where
// the size fits no geometry there is no message for GIMP to show.
struct NoThumbCase {
  const char *name;
  size_t bytes;             // of the file
  int size;
  const RawYuvVals *kept;
};

// 4,802 bytes: no known geometry, but a kept 2401 x 1 would fit them.
const RawYuvVals kKept2401x1 = record(1, 1, 2401, 1, 1, 1, 0);

const NoThumbCase kNoThumbCases[] = {
    {"no-known-geometry", 4802, 128, nullptr},
    {"no-known-geometry-kept-values-fit", 4802, 128, &kKept2401x1},
    {"odd-size", 1001, 128, nullptr},
    {"size-0-asked", 4147200, 0, nullptr},
};

// A script's non-interactive load of a file the thumbnail procedure found
// no geometry for: GIMP 2.10's loader takes the kept values there, also
// when the thumbnail procedure refused that file just before, and also
// with the file's URI as the raw name (as GIMP's Open dialog names the
// file in the whole load it makes for a preview the thumbnail procedure
// could not give, the one load that takes no kept values).
struct ScriptLoadCase {
  const char *name;
  bool thumbnail_first;  // the thumbnail procedure is asked first
  bool uri_raw_name;     // the raw name is the file's URI
};
const ScriptLoadCase kScriptLoads[] = {
    {"script-load-after-refused-thumbnail", true, false},
    {"script-load-with-uri-raw-name", false, true},
};
constexpr OnHosts kKeptValuesInScriptLoads =
    gimp2_only("GIMP 3's non-interactive loads take no kept values");

std::string input_of(const GimpBatch &gimp, const char *name) {
  return gimp.file(std::string(name) + ".422");
}

void add_cases(GimpBatch &gimp) {
  gimp.add_case("info", "(rawyuv-proc-facts " + q(THUMB) + ")");
  for (size_t i = 0; i < kThumbArgs.size(); ++i)
    gimp.add_case("arg-" + n(i), "(rawyuv-arg-facts " + q(THUMB) + " " + n(i) + ")");
  for (size_t i = 0; i < kThumbValues.size(); ++i)
    gimp.add_case("value-" + n(i), "(rawyuv-value-facts " + q(THUMB) + " " + n(i) + ")");
  gimp.add_case("profile", "(list (list \"directory\" gimp-directory))");

  // The file, the values kept before the call, then the thumbnail exported.
  const auto add_thumbnail_case = [&](const char *name, const Bytes &file, int size,
                                      const RawYuvVals *kept) {
    write_file(input_of(gimp, name), file);
    gimp.add_case(name, (kept ? store_record(LOAD, *kept) + "\n  " : std::string()) +
                            "(rawyuv-thumbnail-and-export " + q(input_of(gimp, name)) + " " +
                            n(size) + " " + q(ppm_path(gimp, name)) + ")");
  };
  uint32_t seed = 1;
  for (const ThumbCase &c : kThumbCases)
    add_thumbnail_case(c.name, picture_like_file(c.geometry, UYVY, ++seed), c.size, c.kept);
  for (const NoThumbCase &c : kNoThumbCases)
    add_thumbnail_case(c.name, random_bytes(c.bytes, ++seed), c.size, c.kept);

  if (kKeptValuesInScriptLoads.runs_here())
    for (const ScriptLoadCase &c : kScriptLoads) {
      const std::string file = input_of(gimp, c.name);
      write_file(file, random_bytes(4802, ++seed));
      const std::string raw_name = c.uri_raw_name ? "file://" + file : file;
      gimp.add_case(c.name, store_record(LOAD, kKept2401x1) + "\n  " +
                                (c.thumbnail_first ? "(catch #f (rawyuv-load-thumb " + q(file) +
                                                         " 128))\n  "
                                                   : std::string()) +
                                "(let ((image (car (gimp-file-load RUN-NONINTERACTIVE " + q(file) +
                                " " + q(raw_name) + "))))\n    (rawyuv-export image " +
                                q(ppm_path(gimp, c.name)) + ")\n    (rawyuv-image-facts image))");
    }
}

class ThumbnailInGimp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gimp(); }
  static GimpBatch &gimp() { return shared_batch("thumbnail", add_cases); }
  static const CaseOutcome &outcome(const std::string &name) { return gimp().result(name); }

  static void expect_spec(const std::string &name, const Spec &spec) {
    SCOPED_TRACE(name);
    const CaseOutcome &o = outcome(name);
    ASSERT_TRUE(o.ok) << o.describe();
    EXPECT_EQ(o.fact("type"), spec.type.here());
    EXPECT_EQ(o.fact("name"), spec.name.here());
  }
};

TEST_F(ThumbnailInGimp, IsRegisteredWithTheFileAndItsSizeInAndTheFullSizeOut) {
  const CaseOutcome &o = outcome("info");
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.fact("blurb"), "Loads a thumbnail of a raw YUV422 (YCbCr) image");
  EXPECT_EQ(o.fact("date"), "Oct 2012");
  EXPECT_EQ(o.int_fact("num-args"), int(kThumbArgs.size()));
  EXPECT_EQ(o.int_fact("num-values"), int(kThumbValues.size()));
  for (size_t i = 0; i < kThumbArgs.size(); ++i)
    expect_spec("arg-" + n(i), kThumbArgs[i]);
  for (size_t i = 0; i < kThumbValues.size(); ++i)
    expect_spec("value-" + n(i), kThumbValues[i]);
}

// GIMP keeps what a plug-in registered in pluginrc: the load procedure
// names the thumbnail loader, and both file procedures the file type.
TEST_F(ThumbnailInGimp, LoadNamesItsThumbnailLoaderAndBothProceduresTheFileType) {
  const CaseOutcome &o = outcome("profile");
  ASSERT_TRUE(o.ok) << o.describe();
  const Bytes rc = read_file(o.fact("directory") + "/pluginrc");
  const std::string text(rc.begin(), rc.end());
  ASSERT_FALSE(text.empty()) << "no pluginrc in " << o.fact("directory");
  const auto block_of = [&](const std::string &proc) {
    const size_t start = text.find("(proc-def \"" + proc + "\"");
    const size_t end = text.find("(proc-def ", start + 1);
    return start == std::string::npos ? std::string() : text.substr(start, end - start);
  };
  const std::string load = block_of(LOAD);
  const std::string save = block_of(SAVE);
  EXPECT_NE(load.find("\"image/x-yuv422\""), std::string::npos) << load;
  EXPECT_NE(save.find("\"image/x-yuv422\""), std::string::npos) << save;
  EXPECT_NE(load.find("(thumb-loader \"" + std::string(THUMB) + "\")"), std::string::npos)
      << load;
}

TEST_F(ThumbnailInGimp, HandsOverTheCoresThumbnailWithTheWholePicturesSize) {
  for (const ThumbCase &c : kThumbCases) {
    SCOPED_TRACE(c.name);
    const CaseOutcome &o = outcome(c.name);
    ASSERT_TRUE(o.ok) << o.describe();
    EXPECT_EQ(o.int_fact("image-width"), picture_width(c.geometry));
    EXPECT_EQ(o.int_fact("image-height"), picture_height(c.geometry));
    EXPECT_EQ(o.int_fact("image-type"), GIMP_RGB_IMAGE);
    EXPECT_EQ(o.int_fact("num-layers"), 1);
    EXPECT_EQ(o.int_fact("width"), c.width);
    EXPECT_EQ(o.int_fact("height"), c.height);
    EXPECT_EQ(o.int_fact("images"), 0) << "the thumbnail image was deleted";

    // The camera's byte order and the guessed geometry, whatever was kept.
    const std::string input = input_of(gimp(), c.name);
    const Thumbnail core = decode_thumbnail(InputFile::open(input.c_str()), c.size, UYVY);
    ASSERT_EQ(core.status, ThumbnailStatus::DONE);
    const Picture shown = read_ppm(ppm_path(gimp(), c.name));
    EXPECT_TRUE(same_pixels(Picture{core.width, core.height, core.rgb}, shown));

    const Picture whole = decode_expected(read_file(input), RawFormat{c.geometry, UYVY});
    const Bytes scaled = box_scaled(whole.rgb, whole.width, whole.height, c.width, c.height);
    EXPECT_LT(distance(shown.rgb, scaled).mean, 1.5);
  }
}

TEST_F(ThumbnailInGimp, GivesNoThumbnailAndNoMessageWhereTheSizeFitsNoGeometry) {
  for (const NoThumbCase &c : kNoThumbCases) {
    SCOPED_TRACE(c.name);
    const CaseOutcome &o = outcome(c.name);
    ASSERT_TRUE(o.reported) << o.describe();
    EXPECT_FALSE(o.ok) << o.describe();
    EXPECT_EQ(o.int_fact("images"), 0);
    EXPECT_EQ(o.error.find("Could not"), std::string::npos) << o.describe();
    EXPECT_FALSE(file_exists(ppm_path(gimp(), c.name)));
  }
}

TEST_F(ThumbnailInGimp, ScriptLoadsOfAFileWithoutThumbnailStillTakeTheKeptValues) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kKeptValuesInScriptLoads);
  for (const ScriptLoadCase &c : kScriptLoads) {
    SCOPED_TRACE(c.name);
    const CaseOutcome &o = outcome(c.name);
    ASSERT_TRUE(o.ok) << o.describe();
    EXPECT_EQ(o.int_fact("width"), 2401);
    EXPECT_EQ(o.int_fact("height"), 1);
    EXPECT_TRUE(file_exists(ppm_path(gimp(), c.name)));
  }
}

}  // namespace
