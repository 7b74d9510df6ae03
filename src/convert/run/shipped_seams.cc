// The shipped program's side of the test seams (test_hold.h,
// meminfo_source.h): no pause, the system's own memory figures.
#include "convert/plan/meminfo_source.h"
#include "convert/run/test_hold.h"

namespace rawyuv::convert {

void hold_before_commit(const std::string &) {}

const char *meminfo_path() { return "/proc/meminfo"; }

}  // namespace rawyuv::convert
