// The load dialog's GIMP-free preview renderer with any record (as the
// dialog's fields may hold it), any small preview size, any file bytes and
// any file size the dialog may believe: no crash, every row handed over once
// and in order with the planned width, and, when the file holds the picture,
// every preview pixel the decoded picture's pixel it stands for. One row is
// also drawn directly for any picture row into buffers of exactly the
// documented sizes.
//
// Input: 28 bytes of record, preview width and height (signed bytes), a
// flags byte (bit 0: the file size is the next 8 bytes rather than the
// true one; bit 1: 4 bytes per pixel for the direct row), the direct row's
// picture row (32 bits), then the file.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "format/layout.h"
#include "fuzz_input.h"
#include "load/decode_sequential.h"
#include "load/load_checks.h"
#include "load/pixel_sink.h"
#include "memory_file.h"
#include "plugin/settings.h"
#include "ui/preview_rows.h"

namespace {

// The picture as the sequential decoder makes it, for comparison.
class PlainSink : public PixelSink {
 public:
  PlainSink(int64_t width, int64_t height) : width_(width), pixels(size_t(width * height * 3)) {}
  void put_rect(const uint8_t *src, int32_t x, int32_t y, int32_t width, int32_t rows) override {
    for (int32_t r = 0; r < rows; ++r)
      std::memcpy(&pixels[(size_t(y + r) * width_ + x) * 3], src + size_t(r) * width * 3,
                  size_t(width) * 3);
  }
  void progress(double) override {}

  int64_t width_;
  std::vector<uint8_t> pixels;
};

bool is_white(const uint8_t *p) {
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

std::unique_ptr<uint8_t[]> exact(int64_t n, uint8_t fill) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[size_t(n)]);
  std::memset(p.get(), fill, size_t(n));
  return p;
}

// preview_render_row alone, for any row, with exactly sized buffers.
void render_one_row(const RawYuvVals &vals, const PreviewPlan &plan, FILE *fp, int32_t y,
                    int32_t bpp, int64_t file_size) {
  RawYuvContext ctx = {};
  RawYuvVals copy = vals;
  ctx.vals = &copy;
  ctx.fp = fp;
  select_byte_order(&ctx, &copy);
  const int64_t W = picture_width(vals);
  auto preview_row = exact(int64_t{plan.cols} * bpp, 0x5A);
  auto full_row = exact(W * bpp, 0x5A);
  auto raw_row = exact(stored_row_bytes(vals.width), 0x5A);
  preview_render_row(&ctx, &copy, preview_row.get(), full_row.get(), raw_row.get(), plan.cols,
                     y, plan.scale, bpp, file_size);
  const bool inside = y >= 0 && y < picture_height(vals);
  for (int32_t c = 0; c < plan.cols; ++c) {
    const uint8_t *p = preview_row.get() + size_t(c) * bpp;
    if (!inside)
      FUZZ_CHECK(is_white(p), "row %d lies outside the picture but column %d is not white", y,
                 c);
    if (bpp == 4)
      FUZZ_CHECK(p[3] == 0x5A, "the 4th byte of preview column %d was written", c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  rawyuv_fuzz::FuzzInput in(data, size);
  RawYuvVals vals;
  vals.valid = in.take<int32_t>();
  vals.num_processors = in.take<int32_t>();
  vals.width = in.take<int32_t>();
  vals.height = in.take<int32_t>();
  vals.subimages_x = in.take<int32_t>();
  vals.subimages_y = in.take<int32_t>();
  vals.raw_type = in.take<int32_t>();
  const int32_t pw = in.take<int8_t>();
  const int32_t ph = in.take<int8_t>();
  const uint8_t flags = in.take<uint8_t>();
  const int64_t claimed_size = (flags & 1) != 0 ? in.take<int64_t>() : -2;
  const int32_t direct_row = in.take<int32_t>();
  const int32_t bpp = (flags & 2) != 0 ? 4 : 3;

  rawyuv_fuzz::MemoryFile &file = rawyuv_fuzz::memory_file();
  file.write(in.rest(), in.rest_size());
  const int64_t true_size = int64_t(in.rest_size());
  const int64_t file_size = claimed_size == -2 ? true_size : claimed_size;

  FILE *fp = std::fopen(file.path(), "rb");
  FUZZ_CHECK(fp != nullptr, "cannot open the memory file");

  PreviewPlan plan;
  const bool planned = plan_preview(vals, pw, ph, &plan);
  if (planned) {
    FUZZ_CHECK(plan.cols >= 1 && plan.cols <= pw && plan.rows >= 1 && plan.rows <= ph,
               "plan of %d x %d for a preview of %d x %d", plan.cols, plan.rows, pw, ph);
    FUZZ_CHECK(plan.cols <= picture_width(vals) && plan.rows <= picture_height(vals),
               "plan of %d x %d for a picture of %" PRId64 " x %" PRId64, plan.cols, plan.rows,
               picture_width(vals), picture_height(vals));
  }

  // The picture the preview must show, when the file holds all of it.
  std::unique_ptr<PlainSink> picture;
  if (planned && file_size == true_size && file_holds_picture(vals, true_size)) {
    picture.reset(new PlainSink(picture_width(vals), picture_height(vals)));
    RawYuvContext ctx = {};
    RawYuvVals copy = vals;
    ctx.vals = &copy;
    FILE *in_file = std::fopen(file.path(), "rb");
    FUZZ_CHECK(in_file != nullptr, "cannot open the memory file");
    FUZZ_CHECK(decode_sequential(&ctx, in_file, 3, *picture).status == DecodeStatus::DONE,
               "the sequential decoder did not read the whole picture");
    std::fclose(in_file);
  }

  RawYuvContext ctx = {};
  RawYuvVals dialog_vals = vals;
  ctx.vals = &dialog_vals;
  ctx.fp = fp;
  int32_t next_row = 0;
  const bool drawn = preview_render_rows(
      &ctx, vals, pw, ph, file_size, [&](int32_t r, const uint8_t *rgb, int32_t cols) {
        FUZZ_CHECK(planned, "a row handed over for a preview that draws nothing");
        FUZZ_CHECK(r == next_row, "row %d handed over where row %d was due", r, next_row);
        FUZZ_CHECK(cols == plan.cols, "row %d has %d columns, not %d", r, cols, plan.cols);
        ++next_row;
        if (!picture)
          return;
        const int64_t y = preview_to_picture(r, plan.scale);
        for (int32_t c = 0; c < cols; ++c) {
          const int64_t x = preview_to_picture(c, plan.scale);
          const uint8_t *got = rgb + size_t(c) * 3;
          if (x >= picture_width(vals) || y >= picture_height(vals)) {
            FUZZ_CHECK(is_white(got), "preview %d,%d lies beyond the picture but is not white",
                       c, r);
            continue;
          }
          const uint8_t *want = &picture->pixels[size_t(y * picture_width(vals) + x) * 3];
          FUZZ_CHECK(std::memcmp(got, want, 3) == 0,
                     "preview %d,%d shows %d,%d,%d where picture %" PRId64 ",%" PRId64
                     " is %d,%d,%d",
                     c, r, got[0], got[1], got[2], x, y, want[0], want[1], want[2]);
        }
      });
  FUZZ_CHECK(drawn == planned, "preview_render_rows returned %d for a plan of %d", drawn,
             planned);
  if (drawn)
    FUZZ_CHECK(next_row == plan.rows, "%d rows handed over of %d", next_row, plan.rows);

  if (planned)
    render_one_row(vals, plan, fp, direct_row, bpp, file_size);
  std::fclose(fp);
  return 0;
}
