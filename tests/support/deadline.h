// A bound on how long a test may take where a fault would make it hang:
// a decode whose threads wait for one another forever never returns to
// the test to fail it. Past the bound the watchdog says what did not
// finish and ends the process with a failure, so that the test fails
// in seconds (and its binary, run alone, too) instead of waiting for
// ctest's timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace rawyuv_test {

class Deadline {
 public:
  Deadline(std::chrono::seconds bound, std::string what)
      : what_(std::move(what)), watchdog_([this, bound] { watch(bound); }) {}
  ~Deadline() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      finished_ = true;
    }
    finished_changed_.notify_one();
    watchdog_.join();
  }
  Deadline(const Deadline &) = delete;
  Deadline &operator=(const Deadline &) = delete;

 private:
  void watch(std::chrono::seconds bound) {
    std::unique_lock<std::mutex> hold(lock_);
    if (finished_changed_.wait_for(hold, bound, [this] { return finished_; }))
      return;
    std::fprintf(stderr,
                 "FAILED: %s did not finish within %lld s (threads waiting for each other?)\n",
                 what_.c_str(), static_cast<long long>(bound.count()));
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }

  std::string what_;
  std::mutex lock_;
  std::condition_variable finished_changed_;
  bool finished_ = false;
  std::thread watchdog_;  // last: it starts once the fields above are made
};

}  // namespace rawyuv_test
