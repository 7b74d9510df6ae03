// The parallel decoder: the picture cut into jobs of at most 64 stored rows,
// dealt in turn to worker threads that read (from the one opened input)
// and convert them into buffers of their own, while the calling thread
// hands each finished job to the sink. Only the calling thread ever touches
// the sink, so a sink that talks to GIMP is called from GIMP's thread alone.
#pragma once

#include <cstdint>

#include <glib.h>

#include "core/format/geometry.h"
#include "core/load/decode_result.h"
#include "core/load/input_file.h"
#include "core/load/pixel_sink.h"

constexpr int32_t JOB_HEIGHT = 64;
constexpr int32_t MAX_WORKERS = 32;

constexpr int32_t JOB_PENDING = 0;
constexpr int32_t JOB_DECODED = 1;
constexpr int32_t JOB_COLLECTED = 2;
constexpr int32_t JOB_FAILED = 3;     // not read: its rows are not the file's

// Up to 64 consecutive stored rows of one sub-image.
struct LoadJob {
  LoadJob *next;        // next job of the same worker, in file order
  int32_t state;        // JOB_PENDING, _DECODED, _FAILED, _COLLECTED; under the worker's mutex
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
  ByteOrder order;
  LoadJob *jobs;            // head of this worker's list
  uint8_t *raw_buf;         // room for the stored rows of one full job
  const InputFile *input;   // the load's one opened file, shared by all workers
  GMutex mutex;             // guards the state of this worker's jobs
  gint *stop;               // the plan's stop flag: set once any job fails
  DecodeResult result;      // the worker's first failure, or DONE; read after the join
};

struct LoadPlan {
  LoadWorker workers[MAX_WORKERS];  // the first worker_count are in use
  int32_t worker_count;
  int32_t job_count;
  gint stop;  // atomic; workers leave their remaining jobs unread once set
};

// Fills the plan: processors − 1 workers (1 to 32), the jobs in file order
// dealt in turn across all sub-images, every buffer allocated. When memory
// cannot be had it frees what it made, leaves an empty plan and returns
// false; it also refuses a geometry with a field below 1 or a picture
// larger than GIMP can hold.
bool plan_jobs(const InputFile &input, const Geometry &g, ByteOrder order, int32_t processors,
               int32_t bpp, LoadPlan *plan);

// Frees every job, buffer and mutex of the plan and leaves it empty.
void free_plan(LoadPlan *plan);

// A worker thread's body; data is its LoadWorker. Decodes its jobs in
// order with reads at their offsets. The first job it cannot read is kept
// in its result and raises the plan's stop flag; from then on every worker
// hands over its remaining jobs as JOB_FAILED unread.
gpointer decode_worker(gpointer data);

// How worker threads are started: g_thread_try_new in the plug-in. A null
// result means the thread did not start.
using ThreadStarter = GThread *(*)(const gchar *name, GThreadFunc func, gpointer data,
                                   GError **error);

// Decodes the whole picture of `g` from `in` into the sink with
// processors − 1 workers; each finished job goes to put_rect once, and with
// report_progress progress follows each job, the last giving 1.0. A worker
// that cannot be started has its jobs decoded on the calling thread (listed
// in threads_not_started). When a job cannot be read (READ_FAILED) the
// decode ends early and the sink holds only some of the jobs. NO_MEMORY,
// having read and written nothing, when the job buffers cannot be allocated
// (the caller then decodes sequentially) or the geometry describes no
// picture GIMP can hold. Prints nothing.
DecodeResult decode_parallel(const InputFile &in, const Geometry &g, ByteOrder order,
                             int32_t bpp, PixelSink &sink, bool report_progress,
                             int32_t processors, ThreadStarter start_thread = g_thread_try_new);
