// The load dialog's GIMP-free preview renderer with any record (as the
// dialog's fields may hold it), any small preview size, any file bytes and
// any size the opened input may report (a file that changed after it was
// opened): no crash, a plan that fits the whole picture into the preview,
// every row the picture covers handed over once and in order, the full
// preview width with white left and right of the picture, and, when the
// file holds the picture, every covered pixel the decoded picture's pixel
// it stands for. One row is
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

#include "core/dialogs/preview_rows.h"
#include "core/format/layout.h"
#include "core/format/load_checks.h"
#include "core/load/decode_sequential.h"
#include "core/load/input_file.h"
#include "core/load/pixel_sink.h"
#include "fuzz_input.h"
#include "memory_file.h"

using namespace rawyuv;

namespace {

// The picture as the sequential decoder makes it, for comparison.
class PlainSink : public PixelSink {
 public:
  PlainSink(int64_t width, int64_t height) : width_(width), pixels(size_t(width * height * 3)) {}
  int32_t band_rows() const override { return 64; }
  void put_band(const uint8_t *src, int32_t top, int32_t rows) override {
    std::memcpy(&pixels[size_t(top) * width_ * 3], src, size_t(rows) * width_ * 3);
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
void render_one_row(const Geometry &g, ByteOrder order, const PreviewPlan &plan,
                    const InputFile &input, int32_t y, int32_t bpp) {
  const int64_t W = picture_width(g);
  auto preview_row = exact(int64_t{plan.cols} * bpp, 0x5A);
  auto full_row = exact(W * bpp, 0x5A);
  auto raw_row = exact(stored_row_bytes(g.width), 0x5A);
  preview_render_row(input, g, order, preview_row.get(), full_row.get(), raw_row.get(),
                     plan.cols, y, plan.scale, bpp);
  const bool inside = y >= 0 && y < picture_height(g);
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
  const rawyuv_fuzz::StoredRecord record = rawyuv_fuzz::take_record(in);
  const Geometry g = record.geometry;
  const ByteOrder order = record.order;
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

  const InputFile opened = InputFile::open(file.path());
  FUZZ_CHECK(opened.is_open(), "cannot open the memory file");
  const rawyuv_fuzz::ClaimedSize input(opened, file_size);

  PreviewPlan plan;
  const bool planned = plan_preview(g, pw, ph, &plan);
  if (planned) {
    FUZZ_CHECK(plan.cols >= 1 && plan.cols <= pw && plan.rows >= 1 && plan.rows <= ph,
               "plan of %d x %d for a preview of %d x %d", plan.cols, plan.rows, pw, ph);
    FUZZ_CHECK(plan.cols <= picture_width(g) && plan.rows <= picture_height(g),
               "plan of %d x %d for a picture of %" PRId64 " x %" PRId64, plan.cols, plan.rows,
               picture_width(g), picture_height(g));
    FUZZ_CHECK(plan.left == (pw - plan.cols) / 2 && plan.top == (ph - plan.rows) / 2,
               "plan at %d,%d is not in the middle", plan.left, plan.top);
    FUZZ_CHECK(plan.scale >= 1.0, "a scale of %f magnifies", plan.scale);
    // The whole picture: its last column and row are within a step of the
    // last ones covered.
    const int64_t last_x = preview_to_picture(plan.cols - 1, plan.scale);
    const int64_t last_y = preview_to_picture(plan.rows - 1, plan.scale);
    FUZZ_CHECK(last_x < picture_width(g) && last_x + plan.scale + 1 >= picture_width(g) - 1,
               "column %d shows picture column %" PRId64 " of %" PRId64, plan.cols - 1, last_x,
               picture_width(g));
    FUZZ_CHECK(last_y < picture_height(g) && last_y + plan.scale + 1 >= picture_height(g) - 1,
               "row %d shows picture row %" PRId64 " of %" PRId64, plan.rows - 1, last_y,
               picture_height(g));
  }

  // The picture the preview must show, when the file holds all of it.
  std::unique_ptr<PlainSink> picture;
  if (planned && file_size == true_size && file_holds_picture(g, true_size)) {
    picture.reset(new PlainSink(picture_width(g), picture_height(g)));
    FUZZ_CHECK(decode_sequential(opened, g, order, 3, *picture, false).status ==
                   DecodeStatus::DONE,
               "the sequential decoder did not read the whole picture");
  }

  int32_t next_row = 0;
  const bool drawn = preview_render_rows(
      input, g, order, pw, ph, [&](int32_t x, int32_t r, const uint8_t *rgb, int32_t cols) {
        FUZZ_CHECK(planned, "a row handed over for a preview that draws nothing");
        FUZZ_CHECK(r == plan.top + next_row, "row %d handed over where row %d was due", r,
                   plan.top + next_row);
        FUZZ_CHECK(x == plan.left && cols == plan.cols,
                   "row %d covers columns %d..%d, not the picture's %d..%d", r, x, x + cols - 1,
                   plan.left, plan.left + plan.cols - 1);
        ++next_row;
        if (!picture)
          return;
        const int64_t y = preview_to_picture(r - plan.top, plan.scale);
        for (int32_t c = 0; c < plan.cols; ++c) {
          const int64_t x = preview_to_picture(c, plan.scale);
          const uint8_t *got = rgb + size_t(c) * 3;
          const uint8_t *want = &picture->pixels[size_t(y * picture_width(g) + x) * 3];
          FUZZ_CHECK(std::memcmp(got, want, 3) == 0,
                     "preview %d,%d shows %d,%d,%d where picture %" PRId64 ",%" PRId64
                     " is %d,%d,%d",
                     plan.left + c, r, got[0], got[1], got[2], x, y, want[0], want[1], want[2]);
        }
      });
  FUZZ_CHECK(drawn == planned, "preview_render_rows returned %d for a plan of %d", drawn,
             planned);
  if (drawn)
    FUZZ_CHECK(next_row == plan.rows, "%d rows handed over of %d", next_row, plan.rows);

  if (planned)
    render_one_row(g, order, plan, input, direct_row, bpp);
  return 0;
}
