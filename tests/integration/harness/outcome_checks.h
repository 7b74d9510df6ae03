// Checks of a case's outcome that several test files share.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <libgimp/gimp.h>

#include "harness/gimp_batch.h"

namespace rawyuv_test {

// An expected message or console line: each "%s" in `pattern` replaced by
// `path`.
inline std::string fill(const std::string &pattern, const std::string &path) {
  std::string out = pattern;
  for (size_t at; (at = out.find("%s")) != std::string::npos;)
    out.replace(at, 2, path);
  return out;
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

}  // namespace rawyuv_test
