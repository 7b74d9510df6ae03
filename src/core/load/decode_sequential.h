// The sequential decoder: reads the file front to back on the calling
// thread, one stored row at a time, and hands each converted row to the
// sink.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"
#include "core/load/decode_result.h"
#include "core/load/input_file.h"
#include "core/load/pixel_sink.h"

// The picture of `g` from the start of `in`, in `order`, at bpp 3 or 4
// bytes per pixel. Progress goes to the sink after each row only when
// report_progress is set, the last giving 1.0. The first row that cannot be
// read in full ends the decode with READ_FAILED; the sink then holds only
// the rows before it. NO_MEMORY, with nothing read, when the row buffers
// cannot be had. Prints nothing.
DecodeResult decode_sequential(const InputFile &in, const Geometry &g, ByteOrder order,
                               int32_t bpp, PixelSink &sink, bool report_progress);
