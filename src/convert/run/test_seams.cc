// The test build's side of the test seams (test_hold.h,
// meminfo_source.h), driven by the environment the tests set.
#include "convert/plan/meminfo_source.h"
#include "convert/run/test_hold.h"

#include "convert/run/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace rawyuv::convert {

void hold_before_commit(const std::string &output) {
  static const char *const fifo = std::getenv("YUV422_CONVERT_HOLD");
  if (fifo == nullptr || *fifo == '\0') return;
  {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string at = std::string(fifo) + ".at";
    const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const std::string line = output + "\n";
      (void)!write(fd, line.data(), line.size());
      close(fd);
    }
  }
  // Until a stop signal, whichever thread it reached.
  while (!stop_requested()) poll(nullptr, 0, 20);
}

const char *meminfo_path() {
  const char *name = std::getenv("YUV422_CONVERT_MEMINFO");
  return name != nullptr && *name ? name : "/proc/meminfo";
}

}  // namespace rawyuv::convert
