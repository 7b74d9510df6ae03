// Checks of a case's outcome that several test files share.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <libgimp/gimp.h>

#include "harness/gimp_batch.h"
#include "harness/host.h"

namespace rawyuv_test {

// An expected message or console line: each "%s" in `pattern` replaced by
// `path`.
inline std::string fill(const std::string &pattern, const std::string &path) {
  std::string out = pattern;
  for (size_t at; (at = out.find("%s")) != std::string::npos;)
    out.replace(at, 2, path);
  return out;
}

// The file name a loaded image reports: GIMP 2.10 keeps the name it was
// loaded from; GIMP 3 gives an image that a batch loaded no file at all.
inline std::string loaded_image_file(const std::string &file) {
  return PerHost<std::string>(file, "").here();
}

// The mode of a loaded image's layer: the 2.10 plug-in makes it "normal
// (legacy)", GIMP 3 knows only the new "normal".
inline int loaded_layer_mode() {
  return PerHost<int>(GIMP_LAYER_MODE_NORMAL_LEGACY, GIMP_LAYER_MODE_NORMAL).here();
}

// The load succeeded and left one new image: width × height, one RGB layer.
inline void expect_loaded_image(const CaseOutcome &o, int width, int height) {
  ASSERT_TRUE(o.ok) << o.describe();
  EXPECT_EQ(o.int_fact("images"), 1);
  EXPECT_EQ(o.int_fact("width"), width);
  EXPECT_EQ(o.int_fact("height"), height);
  EXPECT_EQ(o.int_fact("layers"), 1);
  EXPECT_EQ(o.int_fact("layer-type"), GIMP_RGB_IMAGE);
}

// A case GIMP refused before the plug-in ran: an error holding `part`.
inline void expect_refused_by_gimp(const CaseOutcome &o, const std::string &part) {
  ASSERT_TRUE(o.reported) << o.describe();
  ASSERT_FALSE(o.ok) << o.describe();
  EXPECT_NE(o.error.find(part), std::string::npos) << "expected an error with: " << part << "\n"
                                                   << o.describe();
}

}  // namespace rawyuv_test

// At the top of a TEST: skips it where `hosts` (OnHosts, see host.h) says
// its case does not run, saying why.
#define RAWYUV_SKIP_UNLESS_ON_THIS_HOST(hosts)                                          \
  do {                                                                                  \
    if (!(hosts).runs_here())                                                           \
      GTEST_SKIP() << "not in " << ::rawyuv_test::host_name(::rawyuv_test::gimp_host()) \
                   << ": " << (hosts).why_not_here();                                   \
  } while (0)

// At the top of a TEST of a table case with a `hosts` field: skips it
// where the case does not run; where GIMP 3 refuses the call, checks that
// on `outcome` and ends the test.
#define RAWYUV_EXPECT_ON_THIS_HOST(hosts, outcome)                                \
  do {                                                                            \
    RAWYUV_SKIP_UNLESS_ON_THIS_HOST(hosts);                                       \
    if ((hosts).refused_here()) {                                                 \
      ::rawyuv_test::expect_refused_by_gimp((outcome), (hosts).refused_by_gimp3); \
      return;                                                                     \
    }                                                                             \
  } while (0)
