// A few threads kept for the life of a writer that share each job of
// rows between them: the calling thread takes the first band, the helpers
// the others, and run() returns when every band is done. Made once, so that
// a stream of frames does not start threads per frame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rawyuv {

class BandCrew {
 public:
  using Task = std::function<void(int band, int bands)>;

  // threads - 1 helpers (fewer where the system starts fewer; then this
  // thread does their bands too).
  explicit BandCrew(int threads);
  ~BandCrew();
  BandCrew(const BandCrew &) = delete;
  BandCrew &operator=(const BandCrew &) = delete;

  int bands() const { return bands_; }
  // job(b, bands()) for every band b; b 0 on this thread.
  void run(const Task &job);

  // Rows first .. first + count - 1 of band b of `rows` rows cut in `bands`.
  static void band_rows(int64_t rows, int band, int bands, int64_t *first, int64_t *count);

 private:
  void serve(int band);

  int bands_ = 1;
  std::mutex mutex_;
  std::condition_variable start_, finished_;
  const Task *job_ = nullptr;
  uint64_t generation_ = 0;
  int pending_ = 0;
  bool leaving_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace rawyuv
