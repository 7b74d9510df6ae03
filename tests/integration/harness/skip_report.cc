// What a GIMP test binary skipped, and why. Such a binary runs all its
// cases in one GIMP and is one ctest test, which passes on the cases that
// ran; a case that does not run on its host (a `gimp2_only` row in GIMP 3)
// skips inside it. At the end of the run every skipped test goes, one line
// "Suite.Test: why" each, into the file that RAWYUV_SKIP_REPORT names, and
// the ctest test NAME.skipped reports them as skipped (tests/CMakeLists.txt,
// rawyuv_report_skips). Linked into every GIMP test binary as an object, so
// that nothing has to call it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

// The reasons a skipped test gave, on one line.
std::string skip_reason(const ::testing::TestResult &result) {
  std::string why;
  for (int i = 0; i < result.total_part_count(); ++i) {
    const ::testing::TestPartResult &part = result.GetTestPartResult(i);
    if (!part.skipped())
      continue;
    if (!why.empty())
      why += "; ";
    why += part.message();
  }
  for (char &c : why)
    if (c == '\n')
      c = ' ';
  return why.empty() ? "no reason given" : why;
}

class SkipReport : public ::testing::EmptyTestEventListener {
 public:
  // A report of an earlier run must not pass for this one's.
  explicit SkipReport(std::string path) : path_(std::move(path)) { std::remove(path_.c_str()); }

  void OnTestProgramEnd(const ::testing::UnitTest &unit) override {
    std::ofstream out(path_);
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
      const ::testing::TestSuite &suite = *unit.GetTestSuite(i);
      for (int j = 0; j < suite.total_test_count(); ++j) {
        const ::testing::TestInfo &test = *suite.GetTestInfo(j);
        if (test.should_run() && test.result()->Skipped())
          out << suite.name() << "." << test.name() << ": " << skip_reason(*test.result())
              << "\n";
      }
    }
    if (!out)
      std::fprintf(stderr, "cannot write the skip report %s\n", path_.c_str());
  }

 private:
  std::string path_;
};

const bool kSkipReportInstalled = [] {
  const char *path = std::getenv("RAWYUV_SKIP_REPORT");
  if (path != nullptr && *path != '\0')
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReport(path));
  return true;
}();

}  // namespace
