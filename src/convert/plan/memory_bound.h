// How many files may be converted at once: the jobs asked for, or the
// cores, no more than the available memory holds with the working set of
// each (its largest picture), never more than the files.
#pragma once

#include <cstdint>

namespace rawyuv::convert {

// What this process may take (memory_room: MemAvailable, the cgroup's
// limit, RLIMIT_AS), in bytes, MemAvailable read from /proc/meminfo
// (meminfo_source.h: the tests' build may read another file); -1 when
// unknown.
int64_t available_memory();

// The cores this process may run on.
int usable_cores();

// `asked` 0: the cores, fewer when `available` (-1: unknown) would not hold
// that many workers of `per_worker` bytes; at least 1, at most `files`.
int worker_count(int asked, int cores, int64_t available, int64_t per_worker, int files);

}  // namespace rawyuv::convert
