// The sequential decoder: streams the file front to back, one stored row at
// a time, and hands each converted row to the sink.
#pragma once

#include <cstdint>
#include <cstdio>

#include "load/pixel_sink.h"
#include "plugin/settings.h"

// `in` is open at the start of the picture. Rows that cannot be read become
// white and are reported with one "fread failed" line each on standard
// error. Progress goes to the sink only when the context is interactive.
// Returns false, having read nothing, when the row buffers cannot be had.
bool decode_sequential(RawYuvContext *ctx, FILE *in, int32_t bpp, PixelSink &sink);
