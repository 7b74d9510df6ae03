// Both decoders in a real GIMP, handing the picture over as whole tiles:
// the same files loaded with 1, 2, 4 and 32 processors give the pixels of
// the reference decoder, and a file that cannot be opened fails the load
// with the same message on both paths.
//
// The processors come from a stored record, loaded with RUN-WITH-LAST-VALS.
// None of the file sizes fits a known geometry, so the record's geometry is
// used as it stands.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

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
namespace fs = std::filesystem;

struct FileCase {
  const char *name;
  RawFormat format;
  uint32_t seed;
};

using rawyuv_test::operator<<;

// GIMP 2.10's tiles are 128 x 128: the pictures are handed over in bands of
// 128 rows, as whole tiles.
const FileCase kFiles[] = {
    // Two bands, the last of 22 rows; the right tiles 2 pixels wide.
    {"single-130x150", raw_format(130, 150, 1, 1, UYVY), 61},
    {"hires-2x2-of-40x100-yuyv", raw_format(40, 100, 2, 2, YUYV), 62},
    // 8 bands of 27 jobs each at most: more than 31 workers have work.
    {"hires-3x3-of-24x300", raw_format(24, 300, 3, 3, UYVY), 63},
    {"odd-width-7x150", raw_format(7, 150, 1, 1, UYVY), 64},
    {"odd-hires-2x2-of-5x70-yuyv", raw_format(5, 70, 2, 2, YUYV), 65},
    // Sub-image edges inside tiles both ways, three tile columns, odd width.
    {"odd-hires-5x5-of-61x53-yuyv", raw_format(61, 53, 5, 5, YUYV), 66},
    // Whole tiles only.
    {"tiles-2x1-of-128x256", raw_format(128, 256, 2, 1, UYVY), 67},
};

const int kProcessors[] = {1, 2, 4, 32};

std::string case_name(const FileCase &f, int processors) {
  return std::string(f.name) + "-p" + std::to_string(processors);
}


std::map<std::string, Bytes> g_inputs;

void add_cases(GimpBatch &gimp) {
  for (const FileCase &f : kFiles) {
    const Geometry &g = f.format.geometry;
    g_inputs[f.name] = random_raw_file(g, f.seed);
    write_file(raw_path(gimp, f.name), g_inputs[f.name]);
    for (const int p : kProcessors) {
      const std::string name = case_name(f, p);
      gimp.add_case(name, store_record(LOAD, record(1, p, g.width, g.height, g.across, g.down,
                                                    raw_type_of(f.format.order))) +
                              "\n  " +
                              load_and_export("RUN-WITH-LAST-VALS", raw_path(gimp, f.name),
                                              ppm_path(gimp, name)));
    }
  }
}

class ParallelLoad : public ::testing::TestWithParam<FileCase> {
 protected:
  static void SetUpTestSuite() { gimp(); }
  static GimpBatch &gimp() { return shared_batch("parallel", add_cases); }
};

TEST_P(ParallelLoad, AnyNumberOfProcessorsGivesTheSequentialPixels) {
  const FileCase &f = GetParam();
  const int width = int(picture_width(f.format.geometry));
  const int height = int(picture_height(f.format.geometry));

  const Picture sequential = read_ppm(ppm_path(gimp(), case_name(f, 1)));
  {
    const CaseOutcome &o = gimp().result(case_name(f, 1));
    ASSERT_TRUE(o.ok) << o.describe();
    ASSERT_TRUE(same_pixels(decode_expected(g_inputs[f.name], f.format), sequential));
  }
  for (const int p : kProcessors) {
    if (p == 1)
      continue;
    SCOPED_TRACE(std::to_string(p) + " processors");
    const CaseOutcome &o = gimp().result(case_name(f, p));
    expect_loaded_image(o, width, height);
    EXPECT_TRUE(same_pixels(sequential, read_ppm(ppm_path(gimp(), case_name(f, p)))));
    EXPECT_FALSE(o.printed_containing("a stored row could not be read")) << o.describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Parallel, ParallelLoad, ::testing::ValuesIn(kFiles),
                         param_name<FileCase>);

// --- A file nobody may read. ------------------------------------------------
// The load opens its input once, before anything else, whichever decoder
// then reads it; that open fails. Root reads any file whatever its mode, so
// when the tests run as root this GIMP runs without that power.

const Geometry kUnreadable = geometry(30, 100, 2, 1);
const int kUnreadableProcessors[] = {1, 4};

std::string unreadable_case(int processors) {
  return "unreadable-p" + std::to_string(processors);
}

class UnreadableFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    batch_ = std::make_unique<GimpBatch>("parallel-unreadable");
    GimpBatch &gimp = *batch_;
    try {
      const std::string file = raw_path(gimp, "unreadable");
      write_file(file, random_bytes(size_t(kUnreadable.width) * kUnreadable.height * 2 * 2, 71));
      if (chmod(file.c_str(), 0) != 0)
        throw std::runtime_error("cannot chmod " + file);
      for (const int p : kUnreadableProcessors)
        gimp.add_case(unreadable_case(p),
                      store_record(LOAD, record(1, p, kUnreadable.width, kUnreadable.height,
                                                kUnreadable.across, kUnreadable.down, 0)) +
                          "\n  " +
                          load_and_export("RUN-WITH-LAST-VALS", file,
                                          ppm_path(gimp, unreadable_case(p))));
      gimp.honour_file_modes_as_root();
      gimp.run();
    } catch (const std::exception &e) {
      gimp.set_problem(std::string("cannot make the cases: ") + e.what());
    }
  }
  static void TearDownTestSuite() { batch_.reset(); }

  static std::unique_ptr<GimpBatch> batch_;
};

std::unique_ptr<GimpBatch> UnreadableFile::batch_;

// The one open of the load fails, for either decoder: the load says why and
// leaves no image.
TEST_F(UnreadableFile, LoadFailsSayingItCannotBeOpenedAndLeavesNoImage) {
  for (const int p : kUnreadableProcessors) {
    SCOPED_TRACE(std::to_string(p) + " processors");
    const CaseOutcome &o = batch_->result(unreadable_case(p));
    ASSERT_TRUE(o.reported) << o.describe();
    ASSERT_FALSE(o.ok) << o.describe();
    EXPECT_EQ(o.error, "Procedure execution of file-raw-yuv-422-load failed: Could not open '" +
                           raw_path(*batch_, "unreadable") +
                           "' for reading: Permission denied");
    EXPECT_EQ(o.int_fact("images"), 0);
    EXPECT_FALSE(file_exists(ppm_path(*batch_, unreadable_case(p))));
  }
}

}  // namespace
