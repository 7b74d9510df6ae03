/*
 * Hands a job to waiting threads by publishing its address and a new generation number under one
 * mutex, then counts the helpers down until the last one wakes the caller. The job is only
 * borrowed, which holds because run() waits for that count before it returns. Calls to run() must
 * not overlap, since they share one job, count and generation.
 */
#include "pictures/band_crew.h"

#include <system_error>

namespace rawyuv {

BandCrew::BandCrew(int threads) {
  bands_ = threads > 1 ? threads : 1;
  helpers_.reserve(static_cast<size_t>(bands_ - 1));
  for (int band = 1; band < bands_; ++band) {
    try {
      helpers_.emplace_back(&BandCrew::serve, this, band);
    } catch (const std::system_error &) {
      break;  // the bands without a helper run on the calling thread
    }
  }
}

BandCrew::~BandCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    leaving_ = true;
  }
  start_.notify_all();
  for (std::thread &helper : helpers_) helper.join();
}

void BandCrew::run(const Task &job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    pending_ = static_cast<int>(helpers_.size());
    ++generation_;
  }
  start_.notify_all();
  job(0, bands_);
  // With 4 bands but helpers only for 1 and 2, this starts at band 3.
  for (int band = static_cast<int>(helpers_.size()) + 1; band < bands_; ++band) job(band, bands_);
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [this] { return pending_ == 0; });
  job_ = nullptr;
}

void BandCrew::serve(int band) {
  uint64_t seen = 0;
  for (;;) {
    const Task *job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return leaving_ || generation_ != seen; });
      if (leaving_) return;
      // Remembering the number keeps a helper from taking the same job twice.
      seen = generation_;
      job = job_;
    }
    (*job)(band, bands_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--pending_ == 0) finished_.notify_one();
  }
}

// Each band ends where the next begins: 10 rows in 3 bands give 3, 3 and 4.
void BandCrew::band_rows(int64_t rows, int band, int bands, int64_t *first, int64_t *count) {
  *first = rows * band / bands;
  *count = rows * (band + 1) / bands - *first;
}

}  // namespace rawyuv
