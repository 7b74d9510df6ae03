/*
 * Measures free memory and usable cores, then turns them into a number of parallel workers. The
 * measuring functions take no part in the choice: the caller passes their results on.
 */
#include "convert/memory_bound.h"

#include "convert/meminfo_source.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int64_t available_memory() {
  std::FILE *file = std::fopen(meminfo_path(), "re");
  if (file == nullptr) return -1;
  char line[256];
  int64_t kib = -1;
  // Stops at the first matching line; without one, kib stays -1 and the result is unknown, not
  // zero.
  while (std::fgets(line, sizeof line, file) != nullptr) {
    long long value = 0;
    if (std::sscanf(line, "MemAvailable: %lld kB", &value) == 1) {
      kib = value;
      break;
    }
  }
  std::fclose(file);
  return kib < 0 ? -1 : kib * 1024;
}

int usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

int worker_count(int asked, int cores, int64_t available, int64_t per_worker, int files) {
  int count = asked;
  if (count <= 0) {
    count = cores;
    if (available >= 0 && per_worker > 0) {
      // 8 cores, 6 GiB available and 1 GiB a worker give 6; with 4 files, 4.
      const int64_t fit = available / per_worker;
      if (fit < count) count = fit < 1 ? 1 : static_cast<int>(fit);
    }
  }
  if (count > files) count = files;
  return count < 1 ? 1 : count;
}
