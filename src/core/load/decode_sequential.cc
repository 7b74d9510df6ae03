#include "load/decode_sequential.h"

#include <cerrno>
#include <memory>
#include <new>

#include "format/layout.h"
#include "format/row_codec.h"

DecodeResult decode_sequential(RawYuvContext *ctx, FILE *in, int32_t bpp, PixelSink &sink) {
  const RawYuvVals &vals = *ctx->vals;
  const double total = static_cast<double>(picture_width(vals) * picture_height(vals));
  double done = 0.0;

  select_byte_order(ctx, ctx->vals);

  const size_t raw_bytes = static_cast<size_t>(stored_row_bytes(vals.width));
  const size_t rgb_bytes = static_cast<size_t>(vals.width) * static_cast<size_t>(bpp);
  std::unique_ptr<uint8_t[]> raw_row(new (std::nothrow) uint8_t[raw_bytes]);
  std::unique_ptr<uint8_t[]> rgb_row(new (std::nothrow) uint8_t[rgb_bytes]);
  if (!raw_row || !rgb_row)
    return {DecodeStatus::NO_MEMORY, 0};

  for (int32_t ty = 0; ty < vals.subimages_y; ++ty) {
    for (int32_t tx = 0; tx < vals.subimages_x; ++tx) {
      for (int32_t r = 0; r < vals.height; ++r) {
        errno = 0;
        if (fread(raw_row.get(), raw_bytes, 1, in) != 1) {
          const int read_errno = ferror(in) ? errno : 0;
          fputs("fread failed\n", stderr);
          return {DecodeStatus::READ_FAILED, read_errno};
        }
        unpack_row(ctx, rgb_row.get(), raw_row.get(), vals.width, bpp);
        sink.put_rect(rgb_row.get(), vals.width * tx, vals.height * ty + r, vals.width, 1);
        if (ctx->interactive) {
          done += vals.width;
          sink.progress(progress_fraction(done, total));
        }
      }
    }
  }
  return decode_done();
}
