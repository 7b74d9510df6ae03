/*
 * Finds the limits of this process and works out from them how many files to convert side by side.
 */
#include "convert/plan/memory_bound.h"

#include "convert/plan/meminfo_source.h"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include "pictures/memory_room.h"

namespace rawyuv::convert {

int64_t available_memory() {
  return memory_room(meminfo_path());
}

int usable_cores() {
  cpu_set_t set;
  // The affinity mask comes first because it can be narrower than the machine; the online count is
  // the fallback.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

int worker_count(int asked, int cores, int64_t available, int64_t per_worker, int files) {
  int count = asked;
  // A number asked for skips the memory test and is held only to the file count: 12 asked with 5
  // files gives 5.
  if (count <= 0) {
    count = cores;
    if (available >= 0 && per_worker > 0) {
      const int64_t fit = available / per_worker;
      if (fit < count) count = fit < 1 ? 1 : static_cast<int>(fit);
    }
  }
  if (count > files) count = files;
  return count < 1 ? 1 : count;
}

}  // namespace rawyuv::convert
