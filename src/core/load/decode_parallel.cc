#include "core/load/decode_parallel.h"

#include <utility>

#include "core/format/layout.h"
#include "core/format/load_checks.h"
#include "core/format/progress.h"
#include "core/format/row_codec.h"

namespace {

// The passes of the collection loop sleep this long when they found no
// finished job.
constexpr gulong IDLE_POLL_MICROSECONDS = 1000;

int32_t worker_count_for(int32_t num_processors) {
  const int32_t workers = num_processors - 1;
  if (workers > MAX_WORKERS)
    return MAX_WORKERS;
  return workers < 1 ? 1 : workers;
}

bool describes_picture(const Geometry &g) {
  return g.width > 0 && g.height > 0 && g.across > 0 && g.down > 0 && picture_fits_gimp(g);
}

// Reads and converts one job; a READ_FAILED result when its bytes cannot all
// be had.
DecodeResult read_job(const LoadWorker &worker, LoadJob &job) {
  const size_t row_bytes = static_cast<size_t>(stored_row_bytes(job.job_width));
  const size_t bytes = row_bytes * static_cast<size_t>(job.rows);
  int read_errno = 0;
  if (!worker.input->read_exactly(worker.raw_buf, bytes, job.file_offset, &read_errno))
    return {DecodeStatus::READ_FAILED, read_errno, {}};
  if (job.job_width % 2 == 0) {
    // Every stored row starts a new pair, so even rows convert as one run.
    unpack_row(job.rgb, worker.raw_buf, job.job_width * job.rows, worker.bpp, worker.order);
  } else {
    // An odd row ends in half a pair; one run would pair the last pixel of
    // a row with the first of the next.
    const size_t rgb_row = static_cast<size_t>(job.job_width) * static_cast<size_t>(worker.bpp);
    for (int32_t r = 0; r < job.rows; ++r)
      unpack_row(job.rgb + r * rgb_row, worker.raw_buf + r * row_bytes, job.job_width,
                 worker.bpp, worker.order);
  }
  return decode_done();
}

}  // namespace

bool plan_jobs(const InputFile &input, const Geometry &g, ByteOrder order, int32_t processors,
               int32_t bpp, LoadPlan *plan) {
  plan->worker_count = worker_count_for(processors);
  plan->job_count = 0;
  plan->stop = 0;
  for (int32_t i = 0; i < plan->worker_count; ++i) {
    LoadWorker &w = plan->workers[i];
    w.index = i;
    w.bpp = bpp;
    w.order = order;
    w.jobs = nullptr;
    w.raw_buf = nullptr;
    w.input = &input;
    g_mutex_init(&w.mutex);
    w.stop = &plan->stop;
    w.result = decode_done();
  }
  if (!describes_picture(g)) {
    free_plan(plan);
    return false;
  }

  const int32_t buffered_rows = g.height < JOB_HEIGHT ? g.height : JOB_HEIGHT;
  const gsize raw_bytes = static_cast<gsize>(stored_row_bytes(g.width)) * buffered_rows;
  for (int32_t i = 0; i < plan->worker_count; ++i) {
    plan->workers[i].raw_buf = static_cast<uint8_t *>(g_try_malloc(raw_bytes));
    if (plan->workers[i].raw_buf == nullptr) {
      free_plan(plan);
      return false;
    }
  }

  LoadJob *tails[MAX_WORKERS] = {};
  int32_t dealt_to = 0;
  for (int32_t ty = 0; ty < g.down; ++ty) {
    for (int32_t tx = 0; tx < g.across; ++tx) {
      for (int32_t r = 0; r < g.height; r += JOB_HEIGHT) {
        auto *job = static_cast<LoadJob *>(g_try_malloc0_n(1, sizeof(LoadJob)));
        if (job == nullptr) {
          free_plan(plan);
          return false;
        }
        job->next = nullptr;
        job->state = JOB_PENDING;
        job->x = g.width * tx;
        job->y = g.height * ty + r;
        job->rows = g.height - r < JOB_HEIGHT ? g.height - r : JOB_HEIGHT;
        job->job_width = g.width;
        job->file_offset = stored_row_offset(g, tx, ty, r);
        job->rgb_size = int64_t{job->job_width} * job->rows * bpp;
        job->rgb = static_cast<uint8_t *>(g_try_malloc(static_cast<gsize>(job->rgb_size)));

        // Linked in before the check, so that free_plan finds it either way.
        LoadWorker &w = plan->workers[dealt_to];
        if (tails[dealt_to] == nullptr)
          w.jobs = job;
        else
          tails[dealt_to]->next = job;
        tails[dealt_to] = job;
        if (job->rgb == nullptr) {
          free_plan(plan);
          return false;
        }
        ++plan->job_count;
        // The dealing runs on across sub-images.
        dealt_to = (dealt_to + 1) % plan->worker_count;
      }
    }
  }
  return true;
}

void free_plan(LoadPlan *plan) {
  for (int32_t i = 0; i < plan->worker_count; ++i) {
    LoadWorker &w = plan->workers[i];
    for (LoadJob *job = w.jobs; job != nullptr;) {
      LoadJob *next = job->next;
      g_free(job->rgb);
      g_free(job);
      job = next;
    }
    w.jobs = nullptr;
    g_free(w.raw_buf);
    w.raw_buf = nullptr;
    g_mutex_clear(&w.mutex);
  }
  plan->worker_count = 0;
  plan->job_count = 0;
}

gpointer decode_worker(gpointer data) {
  LoadWorker &worker = *static_cast<LoadWorker *>(data);
  for (LoadJob *job = worker.jobs; job != nullptr;) {
    bool decoded = false;
    if (worker.result.status == DecodeStatus::DONE && !g_atomic_int_get(worker.stop)) {
      const DecodeResult read = read_job(worker, *job);
      decoded = read.status == DecodeStatus::DONE;
      if (!decoded) {
        worker.result = read;
        g_atomic_int_set(worker.stop, 1);
      }
    }
    // The lock hands the filled buffer over to the collecting thread.
    g_mutex_lock(&worker.mutex);
    job->state = decoded ? JOB_DECODED : JOB_FAILED;
    LoadJob *next = job->next;
    g_mutex_unlock(&worker.mutex);
    job = next;
  }
  return nullptr;
}

DecodeResult decode_parallel(const InputFile &in, const Geometry &g, ByteOrder order,
                             int32_t bpp, PixelSink &sink, bool report_progress,
                             int32_t processors, ThreadStarter start_thread) {
  const double total = static_cast<double>(picture_width(g) * picture_height(g));
  double done = 0.0;

  LoadPlan plan;
  if (!plan_jobs(in, g, order, processors, bpp, &plan))
    return {DecodeStatus::NO_MEMORY, 0, {}};

  std::vector<ThreadNotStarted> not_started;

  LoadJob *cursor[MAX_WORKERS] = {};
  GThread *threads[MAX_WORKERS] = {};
  for (int32_t i = 0; i < plan.worker_count; ++i) {
    cursor[i] = plan.workers[i].jobs;
    GError *error = nullptr;
    threads[i] = start_thread("rawyuv-decode", decode_worker, &plan.workers[i], &error);
    if (threads[i] == nullptr)
      not_started.push_back({i, error != nullptr ? error->message : "no reason given"});
    g_clear_error(&error);
  }
  // The started workers run on meanwhile.
  for (int32_t i = 0; i < plan.worker_count; ++i)
    if (threads[i] == nullptr)
      decode_worker(&plan.workers[i]);

  int32_t collected = 0;
  while (collected < plan.job_count) {
    const int32_t before = collected;
    for (int32_t i = 0; i < plan.worker_count; ++i) {
      LoadJob *job = cursor[i];
      if (job == nullptr)
        continue;
      LoadWorker &w = plan.workers[i];
      g_mutex_lock(&w.mutex);
      const int32_t state = job->state;
      if (state != JOB_PENDING)
        job->state = JOB_COLLECTED;
      g_mutex_unlock(&w.mutex);
      if (state == JOB_PENDING)
        continue;
      cursor[i] = job->next;
      ++collected;
      // Once a job has failed the load fails: no more pixels need placing.
      if (state == JOB_FAILED || g_atomic_int_get(&plan.stop))
        continue;
      sink.put_rect(job->rgb, job->x, job->y, job->job_width, job->rows);
      if (report_progress) {
        done += static_cast<double>(job->job_width) * job->rows;
        sink.progress(progress_fraction(done, total));
      }
    }
    if (collected == before)
      g_usleep(IDLE_POLL_MICROSECONDS);
  }

  for (int32_t i = 0; i < plan.worker_count; ++i)
    if (threads[i] != nullptr)
      g_thread_join(threads[i]);
  DecodeResult result = decode_done();
  for (int32_t i = 0; i < plan.worker_count && result.status == DecodeStatus::DONE; ++i)
    result = plan.workers[i].result;
  free_plan(&plan);
  result.threads_not_started = std::move(not_started);
  return result;
}
