/*
 * Keeps the first stop signal in one atomic that the handler sets and the rest of the program
 * polls. Nothing resets it, so a stop once asked for stays.
 */
#include "convert/run/stop_signals.h"

#include <initializer_list>
#include <atomic>

namespace rawyuv::convert {

namespace {
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void note_signal(int signal_number) {
  int none = 0;
  // Stores only over 0: SIGTERM after SIGINT leaves SIGINT, which then sets the exit status.
  requested.compare_exchange_strong(none, signal_number);
}
}  // namespace

void catch_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int stop_signal() { return requested.load(); }

const char *stop_signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

}  // namespace rawyuv::convert
