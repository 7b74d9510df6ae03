#include "save/encode_picture.h"

#include <cerrno>
#include <memory>
#include <new>

#include "format/layout.h"
#include "format/row_codec.h"
#include "plugin/progress.h"

SaveGeometry save_geometry(uint32_t picture_width, uint32_t picture_height,
                           int32_t subimages_x, int32_t subimages_y) {
  const uint32_t sx = static_cast<uint32_t>(clamp_subimages(subimages_x));
  const uint32_t sy = static_cast<uint32_t>(clamp_subimages(subimages_y));
  const uint32_t w = picture_width / sx;
  const uint32_t h = picture_height / sy;
  if (w * sx == picture_width && h * sy == picture_height)
    return SaveGeometry{static_cast<int32_t>(w), static_cast<int32_t>(h),
                        static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
  return SaveGeometry{static_cast<int32_t>(picture_width),
                      static_cast<int32_t>(picture_height), 1, 1};
}

EncodeResult encode_picture(RawYuvContext *ctx, PixelSource &source,
                            const SaveGeometry &geometry, int32_t bpp, FILE *out,
                            int *write_errno) {
  select_byte_order(ctx, ctx->vals);

  const size_t rgb_bytes = static_cast<size_t>(geometry.width) * static_cast<size_t>(bpp);
  const size_t raw_bytes = static_cast<size_t>(stored_row_bytes(geometry.width));
  std::unique_ptr<uint8_t[]> rgb_row(new (std::nothrow) uint8_t[rgb_bytes]);
  std::unique_ptr<uint8_t[]> raw_row(new (std::nothrow) uint8_t[raw_bytes]);
  if (!rgb_row || !raw_row)
    return EncodeResult::NO_MEMORY;

  const double total = static_cast<double>(int64_t{geometry.width} * geometry.subimages_x) *
                       static_cast<double>(int64_t{geometry.height} * geometry.subimages_y);
  double done = 0.0;

  for (int32_t ty = 0; ty < geometry.subimages_y; ++ty) {
    for (int32_t tx = 0; tx < geometry.subimages_x; ++tx) {
      for (int32_t r = 0; r < geometry.height; ++r) {
        source.get_row(rgb_row.get(), tx * geometry.width, ty * geometry.height + r,
                       geometry.width);
        pack_row(ctx, rgb_row.get(), raw_row.get(), geometry.width, bpp);
        errno = 0;
        if (fwrite(raw_row.get(), raw_bytes, 1, out) != 1) {
          *write_errno = errno != 0 ? errno : EIO;
          return EncodeResult::WRITE_FAILED;
        }
        if (ctx->interactive) {
          done += geometry.width;
          source.progress(progress_fraction(done, total));
        }
      }
    }
  }
  return EncodeResult::OK;
}
