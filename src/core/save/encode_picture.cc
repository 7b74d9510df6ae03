/*
 * Turns a picture into stored rows, holding one source row and one packed row at a time.
 * save_geometry settles the cut; encode_picture then pulls each row from the source, packs it and
 * hands it to the sink. encode_failure words a failed result, using the errno that encode_picture
 * left.
 */
#include "core/save/encode_picture.h"

#include <cerrno>
#include <memory>
#include <new>

#include "core/format/layout.h"
#include "core/report/progress_fraction.h"
#include "core/pixels/pixel_rows.h"

namespace rawyuv {

Geometry save_geometry(uint32_t picture_width, uint32_t picture_height, int32_t across,
                       int32_t down) {
  const uint32_t sx = static_cast<uint32_t>(clamp_subimages(across));
  const uint32_t sy = static_cast<uint32_t>(clamp_subimages(down));
  const uint32_t w = picture_width / sx;
  const uint32_t h = picture_height / sy;
  // Multiplying back exposes a remainder: 1000 × 500 asked as 2 × 2 gives 500 × 250, but a width
  // of 1001 gives 500 × 2 = 1000, so the whole picture becomes one image.
  if (w * sx == picture_width && h * sy == picture_height)
    return Geometry{static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(sx),
                    static_cast<int32_t>(sy)};
  return Geometry{static_cast<int32_t>(picture_width), static_cast<int32_t>(picture_height), 1, 1};
}

EncodeResult encode_picture(PixelSource &source, const Geometry &g, ByteOrder order,
                            int32_t bpp, ByteSink &out, bool report_progress, int *write_errno) {
  const size_t rgb_bytes = static_cast<size_t>(g.width) * static_cast<size_t>(bpp);
  const size_t raw_bytes = static_cast<size_t>(stored_row_bytes(g.width));
  // With nothrow a failed allocation comes back as null, so it is reported before the first write.
  std::unique_ptr<uint8_t[]> rgb_row(new (std::nothrow) uint8_t[rgb_bytes]);
  std::unique_ptr<uint8_t[]> raw_row(new (std::nothrow) uint8_t[raw_bytes]);
  if (!rgb_row || !raw_row)
    return EncodeResult::NO_MEMORY;

  const double total =
      static_cast<double>(picture_width(g)) * static_cast<double>(picture_height(g));
  double done = 0.0;

  // A sub-image's rows stay together: for 2 × 2 of 500 × 250, the row after x 0, y 249 is x 500, y
  // 0.
  for (int32_t ty = 0; ty < g.down; ++ty) {
    for (int32_t tx = 0; tx < g.across; ++tx) {
      for (int32_t r = 0; r < g.height; ++r) {
        source.get_row(rgb_row.get(), tx * g.width, ty * g.height + r, g.width);
        pack_pixels(raw_row.get(), rgb_row.get(), g.width, bpp, order);
        if (!out.write(raw_row.get(), raw_bytes)) {
          *write_errno = out.error_number() != 0 ? out.error_number() : EIO;
          return EncodeResult::WRITE_FAILED;
        }
        if (report_progress) {
          done += g.width;
          source.progress(progress_fraction(done, total));
        }
      }
    }
  }
  return EncodeResult::OK;
}

Reason encode_failure(EncodeResult result, int write_errno, int32_t width,
                      const char *display_name) {
  if (result == EncodeResult::NO_MEMORY)
    return {G_FILE_ERROR_NOMEM,
            format_text("Could not write '%s': not enough memory for a row of %d pixels",
                        display_name, static_cast<int>(width))};
  // Number 0 would give a message that describes success, so EIO stands in.
  const int number = write_errno != 0 ? write_errno : EIO;
  return {g_file_error_from_errno(number),
          format_text("Could not write '%s': %s", display_name, g_strerror(number))};
}

}  // namespace rawyuv
