// SIGINT, SIGTERM and SIGHUP end a run: the handler only notes the signal;
// the work stops at its next step, removes what it had not finished, and
// the program exits with 128 + the signal's number (130, 143, 129).
#pragma once

#include <csignal>

namespace rawyuv::convert {

// Installs the handlers (and ignores SIGPIPE, so that a closed reader of
// standard output is a failed write, not a silent death).
void catch_stop_signals();

// The signal that asked the run to stop, 0 while none has.
int stop_signal();
inline bool stop_requested() { return stop_signal() != 0; }

// "SIGINT", "SIGTERM", "SIGHUP".
const char *stop_signal_name(int signal_number);

}  // namespace rawyuv::convert
