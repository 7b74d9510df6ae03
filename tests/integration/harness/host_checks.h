// Checks that depend on the host, for the integration and the dialog
// tests (no libgimp needed): where a table case does not run, and what
// GIMP 3 gives a call it refuses itself.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "harness/gimp_batch.h"
#include "harness/host.h"

using namespace rawyuv;

namespace rawyuv_test {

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
