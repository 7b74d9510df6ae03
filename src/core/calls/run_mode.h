// GIMP's three run modes by their numbers, which GIMP 2.10 and GIMP 3
// share (each shell asserts that its enum agrees). A caller can pass any
// integer: a shell keeps it as one until known_run_mode has said yes.
#pragma once

#include <cstdint>

namespace rawyuv {

constexpr int32_t RUN_INTERACTIVE = 0;
constexpr int32_t RUN_NONINTERACTIVE = 1;
constexpr int32_t RUN_WITH_LAST_VALS = 2;

constexpr bool known_run_mode(int32_t value) {
  return value == RUN_INTERACTIVE || value == RUN_NONINTERACTIVE || value == RUN_WITH_LAST_VALS;
}

}  // namespace rawyuv
