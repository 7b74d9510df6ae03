// The parallel decoder: worker threads take the pieces of the picture in the
// order its bands are handed over, read them from the one opened input and
// convert them into a few band buffers, while the calling thread hands each
// finished band to the sink and then gives its buffer to a band further
// down. Workers run at most BAND_BUFFERS - 1 bands ahead of the band being
// handed over, so its memory does not grow with the picture, and only as
// many start as the hand-over waits for. Only the calling thread ever
// touches the sink, so a sink that talks to GIMP is called from GIMP's
// thread alone.
#pragma once

#include <cstdint>

#include <glib.h>

#include "core/format/geometry.h"
#include "core/load/decode_result.h"
#include "core/load/input_file.h"
#include "core/load/pixel_sink.h"

namespace rawyuv {

// The calling thread and at most this many workers make MAX_PROCESSORS.
constexpr int32_t MAX_WORKERS = MAX_PROCESSORS - 1;

// Band buffers of a parallel decode: the band being handed over and those
// decoded ahead of it. Decoding a band takes a fraction of the time its
// hand-over takes, so two ahead keep the calling thread from waiting.
constexpr int32_t BAND_BUFFERS = 3;

// Worker threads for `processors` processors: one fewer, 1 to MAX_WORKERS.
int32_t worker_count_for(int32_t processors);

// How worker threads are started: g_thread_try_new in the plug-in. A null
// result means the thread did not start.
using ThreadStarter = GThread *(*)(const gchar *name, GThreadFunc func, gpointer data,
                                   GError **error);

// Decodes the whole picture of `g` from `in` into the sink with up to
// processors - 1 workers, in the bands the sink asks for; each band goes
// to put_band once, in order, and with report_progress progress follows
// each band, the last giving 1.0. The same pixels as the sequential
// decoder for any number of processors. One worker starts at once, each
// further one only when the calling thread has to wait for a band, and
// never more than pieces can be under way at once; a picture of one band
// starts none. Workers that cannot be started (no thread, or no memory
// for the read buffer a worker gets as it starts) are listed in
// threads_not_started; the others, and the calling thread while it waits
// for a band, decode their share. When a piece cannot be read (READ_FAILED)
// the decode ends early and the sink holds only the bands before it.
// NO_MEMORY, having read and written nothing, when the band buffers and
// the calling thread's read buffer cannot be allocated (the caller then
// decodes sequentially) or the picture is larger than GIMP can hold. A
// geometry without pixels is DONE at once, the sink untouched, as in the
// sequential decoder. Every worker is joined before it returns, also when
// the sink throws. Prints nothing.
DecodeResult decode_parallel(const InputFile &in, const Geometry &g, ByteOrder order,
                             int32_t bpp, PixelSink &sink, bool report_progress,
                             int32_t processors, ThreadStarter start_thread = g_thread_try_new);

}  // namespace rawyuv
