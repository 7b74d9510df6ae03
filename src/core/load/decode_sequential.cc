#include "core/load/decode_sequential.h"

#include <memory>
#include <new>

#include "core/format/layout.h"
#include "core/format/progress.h"
#include "core/format/row_codec.h"

DecodeResult decode_sequential(const InputFile &in, const Geometry &g, ByteOrder order,
                               int32_t bpp, PixelSink &sink, bool report_progress) {
  const double total = static_cast<double>(picture_width(g) * picture_height(g));
  double done = 0.0;

  const size_t raw_bytes = static_cast<size_t>(stored_row_bytes(g.width));
  const size_t rgb_bytes = static_cast<size_t>(g.width) * static_cast<size_t>(bpp);
  std::unique_ptr<uint8_t[]> raw_row(new (std::nothrow) uint8_t[raw_bytes]);
  std::unique_ptr<uint8_t[]> rgb_row(new (std::nothrow) uint8_t[rgb_bytes]);
  if (!raw_row || !rgb_row)
    return {DecodeStatus::NO_MEMORY, 0, {}};

  // Front to back: the stored rows lie one after another in this order.
  int64_t offset = 0;
  for (int32_t ty = 0; ty < g.down; ++ty) {
    for (int32_t tx = 0; tx < g.across; ++tx) {
      for (int32_t r = 0; r < g.height; ++r) {
        int read_errno = 0;
        if (!in.read_exactly(raw_row.get(), raw_bytes, offset, &read_errno))
          return {DecodeStatus::READ_FAILED, read_errno, {}};
        offset += static_cast<int64_t>(raw_bytes);
        unpack_row(rgb_row.get(), raw_row.get(), g.width, bpp, order);
        sink.put_rect(rgb_row.get(), g.width * tx, g.height * ty + r, g.width, 1);
        if (report_progress) {
          done += g.width;
          sink.progress(progress_fraction(done, total));
        }
      }
    }
  }
  return decode_done();
}
