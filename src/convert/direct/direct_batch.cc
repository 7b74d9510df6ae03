/*
 * Converts the jobs of a plan on several threads while the calling thread alone talks to
 * BatchProgress. Workers claim job indexes from a shared counter and put starts and results into a
 * ResultQueue, which the calling thread empties until all jobs are reported or a stop is
 * requested. Results come in the order jobs end, not in the plan's order.
 */
#include "convert/direct/direct_batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/run/stop_signals.h"

namespace rawyuv::convert {

namespace {

struct Finished {
  size_t job;
  // Empty when the job succeeded, else the reason shown to the user.
  std::optional<std::string> failure;
};

class ResultQueue {
 public:
  void post(Finished finished) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(std::move(finished));
    // One notification is enough, as a single thread waits.
    ready_.notify_one();
  }
  void started() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++started_;
    ready_.notify_one();
  }
  // Waits up to `wait` for results; takes them and the starts since.
  std::deque<Finished> take(std::chrono::milliseconds wait, int *starts) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition also catches a post made before the wait began. On a timeout the caller gets
    // an empty queue and 0 starts.
    ready_.wait_for(lock, wait, [this] { return !results_.empty() || started_ > 0; });
    std::deque<Finished> taken;
    taken.swap(results_);
    *starts = started_;
    started_ = 0;
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Finished> results_;
  int started_ = 0;
};

}  // namespace

void run_direct_batch(const BatchPlan &plan, const Options &options, const DecodeSettings &settings,
                    int workers, BatchProgress &progress) {
  // Runs past the number of jobs, as each worker claims once more to find the end: 3 jobs and 2
  // workers can leave it at 5. Hence the std::min in the loop below.
  std::atomic<size_t> next{0};
  ResultQueue queue;
  auto work = [&] {
    for (;;) {
      // Checked before claiming, never after: a claimed job must post a result, because the
      // reporting loop waits for as many results as were claimed.
      if (stop_requested()) return;
      const size_t j = next.fetch_add(1);
      if (j >= plan.jobs.size()) return;
      queue.started();
      std::optional<std::string> failure;
      try {
        failure = options.encode ? encode_job(plan.jobs[j], options) : decode_job(plan.jobs[j], settings);
      } catch (const std::exception &e) {
        // An exception leaving a thread's function would end the whole program, so it becomes this
        // job's failure.
        failure = std::string("failed: ") + e.what();
      }
      queue.post({j, std::move(failure)});
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(workers));
  for (int w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error &) {
      break;  // fewer workers: those started take every job
    }
  }
  if (threads.empty()) work();  // no thread at all: this one converts

  size_t finished = 0;
  auto report = [&](Finished &f) {
    // Counted even when the failure is then kept quiet, or the loop below would wait for it
    // forever.
    ++finished;
    const Job &job = plan.jobs[f.job];
    // A file the stop cut short is no failure of its own.
    if (f.failure && stop_requested()) return;
    if (f.failure) progress.failed(job.shown_input, *f.failure);
    else progress.done(job.shown_input, job.shown_output);
  };
  while (finished < plan.jobs.size()) {
    int starts = 0;
    // The time limit lets the display and the stop check go on while long conversions post
    // nothing.
    std::deque<Finished> results = queue.take(std::chrono::milliseconds(250), &starts);
    for (int s = 0; s < starts; ++s) progress.started();
    for (Finished &f : results) report(f);
    progress.draw();
    // Stopped: only the files under way still post.
    if (stop_requested() && finished >= std::min(next.load(), plan.jobs.size())) break;
  }
  // The workers use this function's locals by reference, so they must end before it returns.
  for (std::thread &t : threads) t.join();
  // What came in while the workers ended.
  int starts = 0;
  // A worker that passed its stop check just before the stop may claim a job after the loop has
  // ended; its result is picked up here.
  for (Finished &f : queue.take(std::chrono::milliseconds(0), &starts)) report(f);
}

}  // namespace rawyuv::convert
