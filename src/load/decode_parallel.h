// The parallel decoder: the picture cut into jobs of at most 64 stored rows,
// dealt in turn to worker threads that read and convert them into buffers
// of their own, while the calling thread hands each finished job to the
// sink. Only the calling thread ever touches the sink, so a sink that talks
// to GIMP is called from GIMP's thread alone.
#pragma once

#include <cstdint>

#include <glib.h>

#include "load/pixel_sink.h"
#include "plugin/settings.h"

constexpr int32_t JOB_HEIGHT = 64;
constexpr int32_t MAX_WORKERS = 32;

constexpr int32_t JOB_PENDING = 0;
constexpr int32_t JOB_DECODED = 1;
constexpr int32_t JOB_COLLECTED = 2;

// Up to 64 consecutive stored rows of one sub-image.
struct LoadJob {
  LoadJob *next;        // next job of the same worker, in file order
  int32_t state;        // JOB_PENDING, JOB_DECODED, JOB_COLLECTED; under the worker's mutex
  int32_t x;            // picture column of the job's first pixel
  int32_t y;            // picture row of the job's first row
  int32_t rows;
  int32_t job_width;    // pixels per row: the sub-image width
  int64_t file_offset;  // of the job's first stored row; files reach past 2 GiB
  int64_t rgb_size;     // job_width × rows × bpp
  uint8_t *rgb;         // the job's pixels, rows back to back
};

struct LoadWorker {
  int32_t index;
  int32_t bpp;
  LoadJob *jobs;          // head of this worker's list
  uint8_t *raw_buf;       // room for the stored rows of one full job
  const char *filename;   // not a copy
  GMutex mutex;           // guards the state of this worker's jobs
  RawYuvContext *ctx;     // byte offsets, unchanged while workers run
};

struct LoadPlan {
  LoadWorker workers[MAX_WORKERS];  // the first worker_count are in use
  int32_t worker_count;
  int32_t job_count;
};

// Fills the plan: num_processors − 1 workers (1 to 32), the jobs in file
// order dealt in turn across all sub-images, every buffer allocated. When
// memory cannot be had it frees what it made, leaves an empty plan and
// returns false; it also refuses a picture larger than GIMP can hold.
bool plan_jobs(const char *filename, const RawYuvVals *vals, LoadPlan *plan, int32_t bpp,
               RawYuvContext *ctx);

// Frees every job, buffer and mutex of the plan and leaves it empty.
void free_plan(LoadPlan *plan);

// A worker thread's body; data is its LoadWorker. Opens the file for itself
// and decodes its jobs in order; jobs it cannot read become white.
gpointer decode_worker(gpointer data);

// How worker threads are started: g_thread_try_new in the plug-in. A null
// result means the thread did not start.
using ThreadStarter = GThread *(*)(const gchar *name, GThreadFunc func, gpointer data,
                                   GError **error);

// Decodes the whole picture of ctx->vals from the named file into the sink
// with num_processors − 1 workers; each finished job goes to put_rect once,
// and in interactive calls progress follows each job, the last giving 1.0.
// Data that cannot be read becomes white without a message. A worker that
// cannot be started has its jobs decoded on the calling thread. Returns
// false, having read and written nothing, when the job buffers cannot be
// allocated (the caller then decodes sequentially) or the record describes
// no picture GIMP can hold.
bool decode_parallel(RawYuvContext *ctx, const char *filename, int32_t bpp, PixelSink &sink,
                     ThreadStarter start_thread = g_thread_try_new);
