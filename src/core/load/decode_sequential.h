// The sequential decoder: streams the file front to back, one stored row at
// a time, and hands each converted row to the sink.
#pragma once

#include <cstdint>
#include <cstdio>

#include "load/decode_result.h"
#include "load/pixel_sink.h"
#include "plugin/settings.h"

// `in` is open at the start of the picture. Progress goes to the sink only
// when the context is interactive. A row that cannot be read is reported
// with one "fread failed" line on standard error and ends the decode with
// READ_FAILED; the sink then holds only the rows before it. NO_MEMORY, with
// nothing read, when the row buffers cannot be had.
DecodeResult decode_sequential(RawYuvContext *ctx, FILE *in, int32_t bpp, PixelSink &sink);
