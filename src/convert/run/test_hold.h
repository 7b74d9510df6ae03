// A pause point for the tests, so that a signal or a kill -9 lands at a
// moment the test knows, not one it hopes for. The shipped program's
// (shipped_seams.cc) does nothing; the test build's (test_seams.cc), with
// YUV422_CONVERT_HOLD set to PATH, right before it gives a finished output
// its name, appends the output's name to PATH.at and then waits until a
// stop signal comes (for good under kill -9).
#pragma once

#include <string>

namespace rawyuv::convert {

void hold_before_commit(const std::string &output);

}  // namespace rawyuv::convert
