/*
 * Holds one process-wide callback in an atomic; stop_asked loads it once, so the pointer tested is
 * the pointer called.
 */
#include "pictures/stop_check.h"

#include <atomic>

namespace rawyuv {

namespace {
std::atomic<StopCheck> installed{nullptr};
}  // namespace

void set_stop_check(StopCheck check) { installed = check; }

bool stop_asked() {
  const StopCheck check = installed.load();
  return check != nullptr && check();
}

}  // namespace rawyuv
