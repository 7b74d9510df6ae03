// A small process of its own that outlives this program for one purpose:
// when the program dies without cleaning up (kill -9), it ends every GIMP
// the program started (their process groups) and removes the scratch
// folder. It learns of each GIMP through a pipe; the pipe's end, when the
// program is gone, is its cue. In a session of its own, so that a signal
// to the program's process group does not take it too.
#pragma once

#include <sys/types.h>

#include <string>

namespace rawyuv::convert {

class CleanupKeeper {
 public:
  // Forks the keeper; call before any thread is started.
  bool start(const std::string &scratch);
  void watch(pid_t group);    // a GIMP's process group, started
  void forget(pid_t group);   // ended and reaped: never signalled again

 private:
  void send(char what, pid_t group);
  int fd_ = -1;
};

// Removes the scratch folder and everything in it, links not followed.
void remove_scratch(const std::string &scratch);

}  // namespace rawyuv::convert
