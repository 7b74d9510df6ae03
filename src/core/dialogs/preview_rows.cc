#include "core/dialogs/preview_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <glib.h>

#include "core/format/layout.h"
#include "core/format/load_checks.h"
#include "core/pixels/row_codec.h"

namespace rawyuv {

namespace {

struct GFreeDeleter {
  void operator()(void *p) const { g_free(p); }
};
using Buffer = std::unique_ptr<uint8_t, GFreeDeleter>;

Buffer try_alloc(size_t bytes) {
  return Buffer(static_cast<uint8_t *>(g_try_malloc0(bytes)));
}

// White in the first three bytes of each pixel; a fourth byte is the
// caller's and stays as it is.
void fill_white(uint8_t *dst, int64_t pixels, int32_t bpp) {
  if (pixels <= 0)
    return;
  if (bpp == 3) {
    std::memset(dst, 255, size_t(pixels) * 3);
    return;
  }
  for (int64_t i = 0; i < pixels; ++i)
    std::memset(dst + size_t(i) * size_t(bpp), 255, 3);
}

// Sub-image counts beyond the dialog's 1..5 are no record the plug-in makes;
// a matrix hundreds of thousands of sub-images wide would cost a seek and a
// read per sub-image for every preview row.
bool geometry_usable(const Geometry &g) {
  return g.width > 0 && g.height > 0 && g.across > 0 && g.down > 0 &&
         g.across <= MAX_SUBIMAGES && g.down <= MAX_SUBIMAGES;
}

}  // namespace

int64_t preview_to_picture(int32_t index, double scale) {
  return static_cast<int64_t>(std::llrint(double(index) * scale));
}

namespace {

// Preview indexes from 0 whose picture coordinate lies inside a picture
// side of `extent` pixels, at most `limit`: the picture's extent in the
// preview at this scale.
int32_t covered(int64_t extent, double scale, int32_t limit) {
  int64_t count = std::min<int64_t>(limit, int64_t(std::ceil(double(extent) / scale)));
  while (count > 1 && preview_to_picture(int32_t(count - 1), scale) >= extent)
    --count;
  while (count < limit && preview_to_picture(int32_t(count), scale) < extent)
    ++count;
  return int32_t(std::max<int64_t>(count, 1));
}

}  // namespace

bool plan_preview(const Geometry &g, int32_t pw, int32_t ph, PreviewPlan *plan) {
  if (pw <= 0 || ph <= 0 || !geometry_usable(g) || !picture_fits_gimp(g))
    return false;
  const int64_t W = picture_width(g);
  const int64_t H = picture_height(g);
  plan->scale = std::max({double(W) / double(pw), double(H) / double(ph), 1.0});
  plan->cols = covered(W, plan->scale, pw);
  plan->rows = covered(H, plan->scale, ph);
  plan->left = (pw - plan->cols) / 2;
  plan->top = (ph - plan->rows) / 2;
  return true;
}

void preview_render_row(const InputFile &input, const Geometry &g, ByteOrder order,
                        uint8_t *preview_row, uint8_t *full_row, uint8_t *raw_row, int32_t cols,
                        int32_t y, double scale, int32_t bpp) {
  if (cols <= 0)
    return;
  const int64_t H = geometry_usable(g) ? picture_height(g) : 0;
  if (!input.is_open() || y < 0 || y >= H) {
    fill_white(preview_row, cols, bpp);
    return;
  }
  const int32_t w = g.width;
  const int32_t h = g.height;
  const int32_t tile_row = y / h;
  const int32_t row_in_tile = y - h * tile_row;
  const size_t row_bytes = size_t(stored_row_bytes(w));

  for (int32_t i = 0; i < g.across; ++i) {
    uint8_t *dst = full_row + size_t(i) * size_t(w) * size_t(bpp);
    const int64_t start = stored_row_offset(g, i, tile_row, row_in_tile);
    int read_errno = 0;
    if (start < input.size() && input.read_exactly(raw_row, row_bytes, start, &read_errno)) {
      unpack_row(dst, raw_row, w, bpp, order);
      continue;
    }
    fill_white(dst, w, bpp);
  }

  const int64_t W = picture_width(g);
  for (int32_t c = 0; c < cols; ++c) {
    uint8_t *out = preview_row + size_t(c) * size_t(bpp);
    const int64_t x = preview_to_picture(c, scale);
    if (x >= 0 && x < W)
      std::memcpy(out, full_row + size_t(x) * size_t(bpp), 3);
    else
      std::memset(out, 255, 3);
  }
}

bool preview_render_rows(const InputFile &input, const Geometry &g, ByteOrder order, int32_t pw,
                         int32_t ph, const PreviewRowSink &sink) {
  constexpr int32_t bpp = 3;
  PreviewPlan plan;
  if (!plan_preview(g, pw, ph, &plan))
    return false;
  // picture_fits_gimp bounds W by MAX_PICTURE_SIDE, so these sizes are small.
  const int64_t W = picture_width(g);
  Buffer preview_row = try_alloc(size_t(plan.cols) * bpp);
  Buffer full_row = try_alloc(size_t(W) * bpp);
  Buffer raw_row = try_alloc(size_t(stored_row_bytes(g.width)));
  if (!preview_row || !full_row || !raw_row)
    return false;

  for (int32_t r = 0; r < plan.rows; ++r) {
    const int64_t y = preview_to_picture(r, plan.scale);
    preview_render_row(input, g, order, preview_row.get(), full_row.get(), raw_row.get(),
                       plan.cols, int32_t(y), plan.scale, bpp);
    sink(plan.left, plan.top + r, preview_row.get(), plan.cols);
  }
  return true;
}

void preview_clear_rows(int32_t pw, int32_t ph, const ClearRowSink &sink) {
  if (pw <= 0 || ph <= 0)
    return;
  const std::vector<uint8_t> clear(size_t(pw) * 4, 0);
  for (int32_t r = 0; r < ph; ++r)
    sink(r, clear.data(), pw);
}

}  // namespace rawyuv
