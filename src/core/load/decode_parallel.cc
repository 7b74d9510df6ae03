#include "core/load/decode_parallel.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/format/load_checks.h"
#include "core/load/decode_band.h"
#include "core/report/progress_fraction.h"

namespace rawyuv {

namespace {

// What the calling thread and the workers share. The fields above `lock`
// are set before any worker starts and only read while they run.
struct SharedDecode {
  const InputFile *in;
  Geometry g;
  BandCut cut;
  ByteOrder order;
  int32_t bpp;
  int32_t piece_rows;
  std::unique_ptr<uint8_t[]> buffers[BAND_BUFFERS];  // band b lives in buffers[b % BAND_BUFFERS]

  GMutex lock;
  GCond room;      // a buffer was given to a further band, or the decode failed
  GCond band_done;  // the last piece of a band was decoded, or the decode failed
  // Under `lock`:
  PieceWalk walk;                        // the pieces not yet taken
  int32_t handed;                      // bands handed to the sink so far
  int32_t pieces_left[BAND_BUFFERS];     // of the band in each buffer
  bool failed;
  DecodeResult failure;                // the first piece that could not be read

  SharedDecode(const InputFile &in, const Geometry &g, ByteOrder order, int32_t bpp,
               const BandCut &cut)
      : in(&in), g(g), cut(cut), order(order), bpp(bpp), piece_rows(piece_rows_for(g.width)),
        walk(g, cut, piece_rows), handed(0), pieces_left{}, failed(false), failure(decode_done()) {
    g_mutex_init(&lock);
    g_cond_init(&room);
    g_cond_init(&band_done);
    for (int32_t b = 0; b < BAND_BUFFERS && b < cut.bands; ++b)
      pieces_left[b] = pieces_in_band(g, cut, piece_rows, b);
  }
  ~SharedDecode() {
    g_cond_clear(&band_done);
    g_cond_clear(&room);
    g_mutex_clear(&lock);
  }
  SharedDecode(const SharedDecode &) = delete;
  SharedDecode &operator=(const SharedDecode &) = delete;

  // Under `lock`: the next piece if its band has a buffer already.
  bool take_piece(BandPiece *piece) {
    if (failed || walk.done() || walk.band() >= handed + BAND_BUFFERS)
      return false;
    *piece = walk.next();
    return true;
  }

  // Decodes a taken piece, outside the lock, and reports it under the lock,
  // which also hands the filled rows over to the calling thread.
  void run_piece(const BandPiece &piece, RawRows &raw) {
    g_mutex_unlock(&lock);
    const DecodeResult read =
        decode_piece(*in, piece, cut, order, bpp, buffers[piece.band % BAND_BUFFERS].get(), raw);
    g_mutex_lock(&lock);
    if (read.status != DecodeStatus::DONE) {
      if (!failed)
        failure = read;
      failed = true;
      g_cond_broadcast(&room);
      g_cond_signal(&band_done);
    } else if (--pieces_left[piece.band % BAND_BUFFERS] == 0) {
      g_cond_signal(&band_done);
    }
  }
};

struct Worker {
  SharedDecode *shared;
  RawRows raw;
};

gpointer run_worker(gpointer data) {
  Worker &worker = *static_cast<Worker *>(data);
  SharedDecode &s = *worker.shared;
  g_mutex_lock(&s.lock);
  for (;;) {
    BandPiece piece;
    if (s.take_piece(&piece))
      s.run_piece(piece, worker.raw);
    else if (s.failed || s.walk.done())
      break;
    else
      g_cond_wait(&s.room, &s.lock);
  }
  g_mutex_unlock(&s.lock);
  return nullptr;
}

// The workers of one decode, started one at a time. Each gets its read
// buffer as it starts, so a decode that needs one worker holds one. The
// destructor stops and joins whatever still runs: no worker outlives the
// state it shares with the calling thread, also when the sink throws.
class WorkerThreads {
 public:
  WorkerThreads(SharedDecode &s, int32_t count) : s_(s), count_(count) {
    // Reserved before any thread starts: recording one that did start
    // never allocates, and no Worker moves while a thread uses it.
    workers_.reserve(static_cast<size_t>(count));
    threads_.reserve(static_cast<size_t>(count));
    not_started_.reserve(static_cast<size_t>(count));
  }
  ~WorkerThreads() {
    if (threads_.empty())
      return;
    g_mutex_lock(&s_.lock);
    s_.failed = true;
    g_cond_broadcast(&s_.room);
    g_mutex_unlock(&s_.lock);
    join();
  }
  WorkerThreads(const WorkerThreads &) = delete;
  WorkerThreads &operator=(const WorkerThreads &) = delete;

  bool all_tried() const { return tried_ >= count_; }

  // Outside the lock.
  void start_next(ThreadStarter start_thread) {
    const int32_t index = tried_++;
    workers_.push_back(Worker{&s_, RawRows(s_.g.width, s_.piece_rows)});
    if (!workers_.back().raw.ok()) {
      workers_.pop_back();
      not_started_.push_back({index, "no memory for its read buffer"});
      return;
    }
    GError *error = nullptr;
    GThread *thread = start_thread("rawyuv-decode", run_worker, &workers_.back(), &error);
    if (thread != nullptr) {
      threads_.push_back(thread);
      return;
    }
    workers_.pop_back();
    const std::string reason = error != nullptr ? error->message : "no reason given";
    g_clear_error(&error);
    not_started_.push_back({index, reason});
  }

  void join() {
    for (GThread *thread : threads_)
      g_thread_join(thread);
    threads_.clear();
  }

  std::vector<ThreadNotStarted> take_not_started() { return std::move(not_started_); }

 private:
  SharedDecode &s_;
  int32_t count_;
  int32_t tried_ = 0;
  std::vector<Worker> workers_;
  std::vector<GThread *> threads_;
  std::vector<ThreadNotStarted> not_started_;
};

}  // namespace

int32_t worker_count_for(int32_t processors) {
  const int32_t workers = processors - 1;
  if (workers > MAX_WORKERS)
    return MAX_WORKERS;
  return workers < 1 ? 1 : workers;
}

DecodeResult decode_parallel(const InputFile &in, const Geometry &g, ByteOrder order,
                             int32_t bpp, PixelSink &sink, bool report_progress,
                             int32_t processors, ThreadStarter start_thread) {
  if (!has_pixels(g))
    return decode_done();  // no row to read, as for the sequential decoder
  if (!picture_fits_gimp(g))
    return {DecodeStatus::NO_MEMORY, 0, {}};
  const BandCut cut = cut_into_bands(g, bpp, sink.band_rows());
  const double total = static_cast<double>(picture_width(g) * picture_height(g));
  double done = 0.0;

  SharedDecode s(in, g, order, bpp, cut);
  for (int32_t b = 0; b < BAND_BUFFERS && b < cut.bands; ++b) {
    s.buffers[b] = band_buffer(cut);
    if (!s.buffers[b])
      return {DecodeStatus::NO_MEMORY, 0, {}};
  }
  RawRows own_raw(g.width, s.piece_rows);  // for the pieces the calling thread takes
  if (!own_raw.ok())
    return {DecodeStatus::NO_MEMORY, 0, {}};
  // No more workers than pieces can be under way at once: those of the bands
  // that have buffers. Workers gain time only by decoding a band while the
  // one before it is handed over, so a picture of one band starts none.
  int32_t pieces_at_once = 0;
  for (int32_t b = 0; b < BAND_BUFFERS && b < cut.bands; ++b)
    pieces_at_once += s.pieces_left[b];
  const int32_t worker_count =
      cut.bands < 2 ? 0 : std::min(worker_count_for(processors), pieces_at_once);

  // Workers start one at a time: the first at once, each further one only
  // when the calling thread finds a band not ready and nothing of it left
  // to decode itself. Where handing a band over takes longer than decoding
  // one, as with GIMP 2.10's tiles, one or two workers keep ahead and the
  // others never start to compete with GIMP for the processors.
  WorkerThreads workers(s, worker_count);
  if (worker_count > 0)
    workers.start_next(start_thread);

  for (int32_t band = 0; band < cut.bands; ++band) {
    uint8_t *pixels = s.buffers[band % BAND_BUFFERS].get();
    g_mutex_lock(&s.lock);
    while (!s.failed && s.pieces_left[band % BAND_BUFFERS] > 0) {
      // Waiting for this band, the calling thread decodes what of it no
      // worker has taken: all of it when no worker started.
      BandPiece piece;
      if (s.walk.band() == band && s.take_piece(&piece)) {
        s.run_piece(piece, own_raw);
      } else if (!workers.all_tried()) {
        g_mutex_unlock(&s.lock);
        workers.start_next(start_thread);
        g_mutex_lock(&s.lock);
      } else {
        g_cond_wait(&s.band_done, &s.lock);
      }
    }
    const bool failed = s.failed;
    g_mutex_unlock(&s.lock);
    if (failed)
      break;

    const int32_t rows = rows_in_band(cut, band);
    sink.put_band(pixels, band_top(cut, band), rows);
    if (report_progress) {
      done += static_cast<double>(picture_width(g)) * rows;
      sink.progress(progress_fraction(done, total));
    }

    // The buffer goes to the band BAND_BUFFERS further down.
    g_mutex_lock(&s.lock);
    const int32_t next = band + BAND_BUFFERS;
    s.pieces_left[band % BAND_BUFFERS] =
        next < cut.bands ? pieces_in_band(g, cut, s.piece_rows, next) : 0;
    ++s.handed;
    g_cond_broadcast(&s.room);
    g_mutex_unlock(&s.lock);
  }

  workers.join();
  DecodeResult result = s.failed ? s.failure : decode_done();
  result.threads_not_started = workers.take_not_started();
  return result;
}

}  // namespace rawyuv
