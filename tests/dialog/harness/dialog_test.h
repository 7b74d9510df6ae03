// The fixture both dialog test files share: one dialog session (one Xvfb,
// one GIMP) for all tests of a suite, skipped only when the X tools are
// missing, and the way a value is typed into a spin button.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/dialog_session.h"
#include "harness/scheme_calls.h"
#include "harness/x_session.h"

namespace rawyuv_test {

using Keys = std::vector<std::string>;

// A stored 28-byte record as the cases report it: its bytes, comma-separated.
inline std::string stored_text(const RawYuvVals &v) {
  std::string text;
  for (const uint8_t b : record_bytes(v))
    text += (text.empty() ? "" : ",") + std::to_string(b);
  return text;
}

// Label names the session's temporary folder; AddCases makes its cases.
template <const char *Label, void (*AddCases)(DialogSession &)>
class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (missing_x_tools().empty())
      session_ = &shared_dialog_session(Label, AddCases);
  }
  static void TearDownTestSuite() {
    session_ = nullptr;
    end_shared_dialog_session();
  }
  void SetUp() override {
    const std::string missing = missing_x_tools();
    if (!missing.empty())
      GTEST_SKIP() << "the dialog tests need " << missing
                   << " (scripts/install-deps.sh installs them)";
    ASSERT_NE(session_, nullptr);
    ASSERT_EQ(session_->problem(), "");
  }

  DialogSession &s() { return *session_; }
  XSession &x() { return session_->x(); }

  // Focuses the entry that `entry` leads to, replaces its text with `value`
  // and leaves it with Tab, which commits the value.
  void set_entry(unsigned long w, const Keys &entry, int value) {
    Keys keys = entry;
    keys.push_back("ctrl+a");
    ASSERT_TRUE(x().keys(w, keys));
    ASSERT_TRUE(x().type(w, std::to_string(value)));
    ASSERT_TRUE(x().keys(w, {"Tab"}));
  }

  static inline DialogSession *session_ = nullptr;
};

}  // namespace rawyuv_test
