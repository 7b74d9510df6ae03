#include "pictures/memory_room.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace rawyuv {

namespace {

constexpr int64_t UNKNOWN = -1;

// The first number after "NAME" at the start of a line ("NAME: 123 kB",
// "NAME 123"), or UNKNOWN.
int64_t field(const std::string &path, const char *name) {
  std::ifstream in(path);
  std::string line;
  const size_t length = std::strlen(name);
  while (std::getline(in, line)) {
    if (line.compare(0, length, name) != 0 || line.size() == length) continue;
    const char next = line[length];
    if (next != ':' && next != ' ') continue;
    long long value = 0;
    if (std::sscanf(line.c_str() + length + 1, " %lld", &value) == 1) return value;
  }
  return UNKNOWN;
}

// A file holding one number, or "max"; UNKNOWN when missing or "max".
int64_t number_file(const std::string &path) {
  std::ifstream in(path);
  long long value = 0;
  if (!(in >> value)) return UNKNOWN;
  return value;
}

// The least of `room` and `candidate`, where UNKNOWN is no bound.
int64_t least(int64_t room, int64_t candidate) {
  if (candidate == UNKNOWN) return room;
  candidate = std::max<int64_t>(candidate, 0);
  return room == UNKNOWN ? candidate : std::min(room, candidate);
}

// v1 and v2 count the page cache of a group's files in its use; the kernel
// takes that back before it kills.
int64_t reclaimable(const std::string &stat, bool v1) {
  const int64_t active = field(stat, v1 ? "total_active_file" : "active_file");
  const int64_t inactive = field(stat, v1 ? "total_inactive_file" : "inactive_file");
  return std::max<int64_t>(active, 0) + std::max<int64_t>(inactive, 0);
}

// A v1 limit of "no limit" reads as a page-rounded 2^63 - 1.
constexpr int64_t V1_UNLIMITED = int64_t{1} << 62;

int64_t cgroup_room() {
  std::ifstream in("/proc/self/cgroup");
  std::string line, v1_path, v2_path;
  bool v2 = false;
  while (std::getline(in, line)) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    std::stringstream names(controllers);
    std::string name;
    while (std::getline(names, name, ','))
      if (name == "memory") v1_path = path;
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      v2 = true;
      v2_path = path;
    }
  }
  if (!v1_path.empty()) {
    const std::string group = "/sys/fs/cgroup/memory" + (v1_path == "/" ? std::string() : v1_path);
    int64_t limit = field(group + "/memory.stat", "hierarchical_memory_limit");
    if (limit == UNKNOWN) limit = number_file(group + "/memory.limit_in_bytes");
    const int64_t usage = number_file(group + "/memory.usage_in_bytes");
    if (limit == UNKNOWN || limit >= V1_UNLIMITED || usage == UNKNOWN) return UNKNOWN;
    return limit - (usage - reclaimable(group + "/memory.stat", true));
  }
  if (!v2) return UNKNOWN;
  // The group and every group above it, up to the root of what this
  // process sees (in a container, the container's group).
  int64_t room = UNKNOWN;
  std::string path = v2_path;
  for (;;) {
    const std::string group = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    const int64_t limit = number_file(group + "/memory.max");
    const int64_t current = number_file(group + "/memory.current");
    if (limit != UNKNOWN && current != UNKNOWN)
      room = least(room, limit - (current - reclaimable(group + "/memory.stat", false)));
    if (path == "/" || path.empty()) break;
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return room;
}

int64_t address_space_room() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UNKNOWN;
  const int64_t mapped_kib = field("/proc/self/status", "VmSize");
  if (mapped_kib == UNKNOWN) return UNKNOWN;
  return static_cast<int64_t>(limit.rlim_cur) - mapped_kib * 1024;
}

}  // namespace

int64_t memory_room(const char *meminfo) {
  const int64_t available_kib = field(meminfo, "MemAvailable");
  int64_t room = available_kib == UNKNOWN ? UNKNOWN : available_kib * 1024;
  room = least(room, cgroup_room());
  return least(room, address_space_room());
}

}  // namespace rawyuv
