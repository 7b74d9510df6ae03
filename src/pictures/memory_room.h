// How much more memory this process may take now: the least of what the
// machine can give without swapping (MemAvailable), what the memory cgroup
// of the process still allows (cgroup v2 memory.max of the group and each
// group above it, cgroup v1 memory.limit_in_bytes over the hierarchy, less
// what the group uses beyond its reclaimable file cache) and what the
// address-space limit (RLIMIT_AS, ulimit -v) leaves beside the process's
// mappings. A container or a systemd MemoryMax sees its own limit, which
// MemAvailable does not know.
#pragma once

#include <cstdint>

namespace rawyuv {

// In bytes; -1 when none of the three can be read. `meminfo` names the
// file MemAvailable is read from (/proc/meminfo; another for tests).
int64_t memory_room(const char *meminfo = "/proc/meminfo");

}  // namespace rawyuv
