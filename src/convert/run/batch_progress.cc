/*
 * Keeps the counts of a batch and prints its lines around one status line that is redrawn in
 * place. Each job passes through started, then done or failed, which keeps the running count
 * right. Both erase the status line before they print, and the next draw puts it back.
 */
#include "convert/run/batch_progress.h"

#include <unistd.h>

#include <cstdio>

#include "convert/plan/batch_plan.h"

namespace rawyuv::convert {

// The terminal test is on standard error, where the status line goes, wherever the other lines are
// sent.
BatchProgress::BatchProgress(int total_jobs, std::FILE *lines)
    : total_(total_jobs), lines_(lines), on_terminal_(isatty(STDERR_FILENO) == 1) {}

BatchProgress::~BatchProgress() { clear(); }

void BatchProgress::started() { ++running_; }

void BatchProgress::done(const std::string &shown_input, const std::string &shown_output) {
  clear();
  ++converted_;
  --running_;
  std::fprintf(lines_, "%s -> %s\n", shown_name(shown_input).c_str(), shown_name(shown_output).c_str());
  std::fflush(lines_);
}

void BatchProgress::failed(const std::string &shown_input, const std::string &reason) {
  clear();
  ++failed_;
  --running_;
  std::fprintf(stderr, "failed: %s: %s\n", shown_name(shown_input).c_str(), reason.c_str());
}

void BatchProgress::clear() {
  if (!shown_) return;
  // Back to the first column, then erase to the end of the line.
  std::fputs("\r\033[K", stderr);
  shown_ = false;
}

void BatchProgress::draw(const char *state) {
  if (!on_terminal_) return;
  const Clock::time_point now = Clock::now();
  // The limit holds only while the line is on screen; once cleared, it is redrawn at once.
  if (shown_ && now - drawn_ < std::chrono::milliseconds(250)) return;
  const int finished = converted_ + failed_;
  std::string left = state;
  // No estimate before the first file is finished, which also avoids dividing by zero.
  if (left.empty() && finished > 0) {
    // The pace so far, for the files not finished yet.
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // 3 of 10 finished in 30 s leaves 30 / 3 * 7 = 70 s, "1 min 10 s"; the 0.999 rounds part
    // seconds up.
    const long seconds = static_cast<long>(elapsed / finished * (total_ - finished) + 0.999);
    left = ", about " + duration_text(seconds) + " left";
  }
  const std::string failures = failed_ > 0 ? " (" + std::to_string(failed_) + " failed)" : "";
  std::fprintf(stderr, "\r\033[Kyuv422-convert: %d of %d done%s, %d converting%s", finished, total_,
               failures.c_str(), running_, left.c_str());
  std::fflush(stderr);
  shown_ = true;
  drawn_ = now;
}

std::string duration_text(long s) {
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld h %02ld min", s / 3600, s % 3600 / 60);
  else if (s >= 60) std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld s", s);
  return text;
}

}  // namespace rawyuv::convert
