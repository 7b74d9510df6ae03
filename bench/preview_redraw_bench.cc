// How long one redraw of the load dialog's preview takes for the largest
// HiRes geometry: 5 x 5 sub-images of 1904 x 1270, a 120,904,000-byte file,
// into the dialog's 350 x 233 preview area.
//
//   rawyuv_bench_preview [FILE.422] [REPEATS]
//
// Without FILE a patterned file is written to a temporary folder first. The
// GIMP-free row rendering (everything a redraw does but hand its rows to
// the preview area) is always measured; when a display can be opened, the
// whole redraw into a real GimpPreviewArea (preview_render) is measured too.
// Figures are with the file in the page cache, after one warm-up redraw.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "core/dialogs/preview_rows.h"
#include "core/format/layout.h"
#include "core/load/input_file.h"
#include "gimp2/settings.h"
#include "gimp2/ui/preview.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

constexpr int32_t kPw = 350, kPh = 233;
const RawYuvVals kVals = {1, 1, 1904, 1270, 5, 5, RAW_TYPE_UYVY};

// Writes the file one stored row at a time: a luma ramp and chroma that
// changes with the row, so that no page is all zeros.
bool write_pattern(const std::string &path) {
  FILE *f = g_fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  const int64_t rows = picture_bytes(geometry_of(kVals)) / stored_row_bytes(kVals.width);
  std::vector<uint8_t> row(size_t(stored_row_bytes(kVals.width)));
  bool ok = true;
  for (int64_t r = 0; r < rows && ok; ++r) {
    for (size_t i = 0; i < row.size(); ++i)
      row[i] = i % 2 == 1 ? uint8_t(i / 8 + r) : uint8_t(r * 3 + i / 64);
    ok = fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  return fclose(f) == 0 && ok;
}

struct Stats {
  double min_ms, median_ms, max_ms;
};

template <typename F>
Stats time_runs(int repeats, F &&run) {
  run();  // warm-up: page cache, allocator
  std::vector<double> ms;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2], ms.back()};
}

void print(const char *what, const Stats &s, int repeats) {
  printf("%-44s min %7.2f ms  median %7.2f ms  max %7.2f ms  (%d runs)\n", what, s.min_ms,
         s.median_ms, s.max_ms, repeats);
}

}  // namespace

int main(int argc, char **argv) {
  std::string path = argc > 1 ? argv[1] : "";
  const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
  gchar *tmpdir = nullptr;
  if (path.empty()) {
    tmpdir = g_dir_make_tmp("rawyuv-bench-XXXXXX", nullptr);
    if (tmpdir == nullptr) {
      fprintf(stderr, "cannot create a temporary folder\n");
      return 1;
    }
    path = std::string(tmpdir) + "/hires-5x5-1904x1270.422";
    if (!write_pattern(path)) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }

  const InputFile input = InputFile::open(path.c_str());
  if (!input.is_open()) {
    fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  const RawYuvVals vals = kVals;
  PreviewState state{&vals, input, false, -1};

  printf("file %s, %lld bytes; %d x %d sub-images of %d x %d into %d x %d\n", path.c_str(),
         (long long)input.size(), vals.subimages_x, vals.subimages_y, vals.width, vals.height,
         kPw, kPh);

  int64_t checksum = 0;
  int32_t rows = 0;
  const Stats core = time_runs(repeats, [&] {
    rows = 0;
    preview_render_rows(input, geometry_of(vals), byte_order_of(vals), kPw, kPh,
                        [&](int32_t, int32_t, const uint8_t *rgb, int32_t cols) {
                          ++rows;
                          checksum += rgb[0] + rgb[3 * (cols - 1) + 2];
                        });
  });
  printf("preview rows drawn: %d, stored rows read per redraw: %d of %d bytes\n", rows,
         rows * vals.subimages_x, 2 * vals.width);
  print("GIMP-free row rendering (preview_render_rows)", core, repeats);

  if (gtk_init_check(&argc, &argv)) {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *area = gimp_preview_area_new();
    gtk_widget_set_size_request(area, kPw, kPh);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show_all(window);
    while (gtk_events_pending())
      gtk_main_iteration();
    g_object_set_data(G_OBJECT(area), PREVIEW_CONTEXT_KEY, &state);
    state.active = true;
    const Stats full = time_runs(repeats, [&] {
      state.timer = -1;
      preview_render(area);
    });
    print("whole redraw into a GimpPreviewArea", full, repeats);
    state.active = false;
    gtk_widget_destroy(window);
  } else {
    printf("no display: the redraw into a GimpPreviewArea was not measured\n");
  }

  if (tmpdir != nullptr) {
    g_remove(path.c_str());
    g_rmdir(tmpdir);
    g_free(tmpdir);
  }
  // Printed so that the rendering cannot be optimised away.
  printf("checksum %lld\n", (long long)checksum);
  return 0;
}
