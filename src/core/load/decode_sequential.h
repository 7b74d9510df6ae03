// The sequential decoder: on the calling thread, band after band, reads
// the stored rows of each band at their offsets in the file, converts them
// into one band buffer and hands the band to the sink.
#pragma once

#include <cstdint>

#include "core/format/geometry.h"
#include "core/load/decode_result.h"
#include "core/load/input_file.h"
#include "core/load/pixel_sink.h"

namespace rawyuv {

// The picture of `g` from `in`, in `order`, at bpp 3 or 4 bytes per pixel
// (8-bit) or FLOAT_RGB_BPP (float, core/pixels/pixel_rows.h),
// in the bands the sink asks for. Progress goes to the sink after each band
// only when report_progress is set, the last giving 1.0. The first row that
// cannot be read in full ends the decode with READ_FAILED; the sink then
// holds only the bands before the one it lies in. NO_MEMORY, with nothing
// read, when the buffers for one band cannot be had. A geometry without
// pixels places nothing. Prints nothing.
DecodeResult decode_sequential(const InputFile &in, const Geometry &g, ByteOrder order,
                               int32_t bpp, PixelSink &sink, bool report_progress);

}  // namespace rawyuv
