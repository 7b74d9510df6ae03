// What a batch tells its user as it goes: "INPUT -> OUTPUT" on standard
// output for each file done, "failed: INPUT: reason" on standard error,
// and on a terminal one line, redrawn in place, with the count and the
// time left. Called from one thread only.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace rawyuv::convert {

class BatchProgress {
 public:
  // `lines`: where the "INPUT -> OUTPUT" lines go (standard error when
  // standard output carries a stream).
  BatchProgress(int total_jobs, std::FILE *lines);
  ~BatchProgress();

  void started();  // a file began converting
  void done(const std::string &shown_input, const std::string &shown_output);
  void failed(const std::string &shown_input, const std::string &reason);
  // Redraws the terminal line, at most four times a second; `state` such as
  // ", starting GIMP" replaces the time left while nothing is done yet.
  void draw(const char *state = "");
  void clear();

  int converted() const { return converted_; }
  int failures() const { return failed_; }

 private:
  using Clock = std::chrono::steady_clock;
  int total_;
  std::FILE *lines_;
  int converted_ = 0;
  int failed_ = 0;
  int running_ = 0;
  bool on_terminal_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_{};
};

// "42 s", "3 min 05 s", "1 h 02 min".
std::string duration_text(long seconds);

}  // namespace rawyuv::convert
