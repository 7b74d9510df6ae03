// The shipped program's side of the test seams (test_hold.h,
// meminfo_source.h): no pause, the system's own memory figures.
#include "convert/meminfo_source.h"
#include "convert/test_hold.h"

void hold_before_commit(const std::string &) {}

const char *meminfo_path() { return "/proc/meminfo"; }
