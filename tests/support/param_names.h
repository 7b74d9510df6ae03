// Names of parameterised cases, for the test names gtest makes and the
// value it prints beside them (which ctest takes into its test names):
// both from the case's `name` field, so that names stay short and the same
// from build to build.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace rawyuv_test {

// A gtest parameter name from a case's `name` field ("a-b" -> "a_b").
template <typename Case>
std::string param_name(const ::testing::TestParamInfo<Case> &info) {
  std::string name = info.param.name;
  for (char &ch : name)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
      ch = '_';
  return name;
}

// Prints any case with a `name` field as that name. Found by argument-
// dependent lookup only for cases declared in this namespace, so each test
// file brings it into its own with `using rawyuv_test::operator<<;`.
template <typename Case>
auto operator<<(std::ostream &os, const Case &c) -> decltype(os << c.name) {
  return os << c.name;
}

}  // namespace rawyuv_test
