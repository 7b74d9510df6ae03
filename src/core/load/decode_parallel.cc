#include "load/decode_parallel.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>

#include <glib/gstdio.h>

#include "format/layout.h"
#include "format/row_codec.h"
#include "load/load_checks.h"
#include "plugin/progress.h"

// Jobs are found by 64-bit offsets; fseeko must take them whole.
static_assert(sizeof(off_t) >= 8, "build with 64-bit file offsets");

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

bool describes_picture(const RawYuvVals &vals) {
  return vals.width > 0 && vals.height > 0 && vals.subimages_x > 0 && vals.subimages_y > 0 &&
         picture_fits_gimp(vals);
}

// Reads and converts one job; a READ_FAILED result when its bytes cannot all
// be had.
DecodeResult read_job(FILE *in, const LoadWorker &worker, LoadJob &job) {
  if (fseeko(in, static_cast<off_t>(job.file_offset), SEEK_SET) != 0)
    return {DecodeStatus::READ_FAILED, errno};
  const size_t row_bytes = static_cast<size_t>(stored_row_bytes(job.job_width));
  const size_t bytes = row_bytes * static_cast<size_t>(job.rows);
  errno = 0;
  if (fread(worker.raw_buf, 1, bytes, in) != bytes)
    return {DecodeStatus::READ_FAILED, ferror(in) ? errno : 0};
  if (job.job_width % 2 == 0) {
    // Every stored row starts a new pair, so even rows convert as one run.
    unpack_row(worker.ctx, job.rgb, worker.raw_buf, job.job_width * job.rows, worker.bpp);
  } else {
    // An odd row ends in half a pair; one run would pair the last pixel of
    // a row with the first of the next.
    const size_t rgb_row = static_cast<size_t>(job.job_width) * static_cast<size_t>(worker.bpp);
    for (int32_t r = 0; r < job.rows; ++r)
      unpack_row(worker.ctx, job.rgb + r * rgb_row, worker.raw_buf + r * row_bytes,
                 job.job_width, worker.bpp);
  }
  return decode_done();
}

}  // namespace

bool plan_jobs(const char *filename, const RawYuvVals *vals, LoadPlan *plan, int32_t bpp,
               RawYuvContext *ctx) {
  plan->worker_count = worker_count_for(vals->num_processors);
  plan->job_count = 0;
  plan->stop = 0;
  for (int32_t i = 0; i < plan->worker_count; ++i) {
    LoadWorker &w = plan->workers[i];
    w.index = i;
    w.bpp = bpp;
    w.jobs = nullptr;
    w.raw_buf = nullptr;
    w.filename = filename;
    g_mutex_init(&w.mutex);
    w.ctx = ctx;
    w.stop = &plan->stop;
    w.result = decode_done();
  }
  if (!describes_picture(*vals)) {
    free_plan(plan);
    return false;
  }

  const int32_t buffered_rows = vals->height < JOB_HEIGHT ? vals->height : JOB_HEIGHT;
  const gsize raw_bytes = static_cast<gsize>(stored_row_bytes(vals->width)) * buffered_rows;
  for (int32_t i = 0; i < plan->worker_count; ++i) {
    plan->workers[i].raw_buf = static_cast<uint8_t *>(g_try_malloc(raw_bytes));
    if (plan->workers[i].raw_buf == nullptr) {
      free_plan(plan);
      return false;
    }
  }

  LoadJob *tails[MAX_WORKERS] = {};
  int32_t dealt_to = 0;
  for (int32_t ty = 0; ty < vals->subimages_y; ++ty) {
    for (int32_t tx = 0; tx < vals->subimages_x; ++tx) {
      for (int32_t r = 0; r < vals->height; r += JOB_HEIGHT) {
        auto *job = static_cast<LoadJob *>(g_try_malloc0_n(1, sizeof(LoadJob)));
        if (job == nullptr) {
          free_plan(plan);
          return false;
        }
        job->next = nullptr;
        job->state = JOB_PENDING;
        job->x = vals->width * tx;
        job->y = vals->height * ty + r;
        job->rows = vals->height - r < JOB_HEIGHT ? vals->height - r : JOB_HEIGHT;
        job->job_width = vals->width;
        job->file_offset = stored_row_offset(*vals, tx, ty, r);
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
  FILE *in = g_fopen(worker.filename, "rb");
  if (in == nullptr) {
    worker.result = {DecodeStatus::OPEN_FAILED, errno};
    g_atomic_int_set(worker.stop, 1);
  }
  for (LoadJob *job = worker.jobs; job != nullptr;) {
    bool decoded = false;
    if (worker.result.status == DecodeStatus::DONE && !g_atomic_int_get(worker.stop)) {
      const DecodeResult read = read_job(in, worker, *job);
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
  if (in != nullptr)
    fclose(in);
  return nullptr;
}

DecodeResult decode_parallel(RawYuvContext *ctx, const char *filename, int32_t bpp,
                             PixelSink &sink, ThreadStarter start_thread) {
  select_byte_order(ctx, ctx->vals);
  const RawYuvVals &vals = *ctx->vals;
  const double total = static_cast<double>(picture_width(vals) * picture_height(vals));
  double done = 0.0;

  LoadPlan plan;
  if (!plan_jobs(filename, ctx->vals, &plan, bpp, ctx))
    return {DecodeStatus::NO_MEMORY, 0};

  LoadJob *cursor[MAX_WORKERS] = {};
  GThread *threads[MAX_WORKERS] = {};
  for (int32_t i = 0; i < plan.worker_count; ++i) {
    cursor[i] = plan.workers[i].jobs;
    GError *error = nullptr;
    threads[i] = start_thread("rawyuv-decode", decode_worker, &plan.workers[i], &error);
    if (threads[i] == nullptr) {
      g_printerr("could not start decoder thread %d (%s); its rows are decoded on the main "
                 "thread\n",
                 static_cast<int>(i), error != nullptr ? error->message : "no reason given");
      g_clear_error(&error);
    }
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
      if (ctx->interactive) {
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
  return result;
}
