// The load dialog and its live preview in a real GIMP on a private X
// display: Open, Cancel and closing the window, Reset, the processors
// entry, and the preview's pixels read back from the screen.
//
// All cases run in ONE start of GIMP, one after another (see
// harness/dialog_session.h); each TEST drives the dialog of its case and
// then checks what the case reported. Cases that need nothing stored come
// first, because an Open stores its values for the rest of the run.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/format/geometry_guess.h"
#include "core/pixels/pixel_convert.h"
#include "harness/dialog_session.h"
#include "harness/dialog_test.h"
#include "harness/host.h"
#include "harness/host_checks.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;

// The processors default the session's gimprc sets.
constexpr int kDefaultProcessors = 4;

// Where each control is reached from the keyboard. GIMP 2.10: the width
// entry has the mnemonic Alt+W, the others are Tab steps away from it
// (label, slider and spin button of each row; the processors row is above
// the width row). GIMP 3: each has a mnemonic of its own, but the height's
// Alt+H is the Help button's too, so the height is reached as in 2.10.
const Keys kProcessorsEntry = PerHost<Keys>({"alt+w", "shift+Tab", "shift+Tab"}, {"alt+p"}).here();
const Keys kWidthEntry = {"alt+w"};
const Keys kHeightEntry = {"alt+w", "Tab", "Tab"};
const Keys kAcrossEntry = PerHost<Keys>({"alt+w", "Tab", "Tab", "Tab", "Tab"}, {"alt+x"}).here();
const Keys kDownEntry =
    PerHost<Keys>({"alt+w", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab"}, {"alt+y"}).here();

// Reads of a file by any process from now on (inotify's IN_ACCESS).
class FileReads {
 public:
  explicit FileReads(const std::string &path)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(fd_ >= 0 ? inotify_add_watch(fd_, path.c_str(), IN_ACCESS) : -1) {
    EXPECT_GE(watch_, 0) << "cannot watch " << path;
  }
  ~FileReads() {
    if (fd_ >= 0)
      close(fd_);
  }
  FileReads(const FileReads &) = delete;
  FileReads &operator=(const FileReads &) = delete;

  bool any() const {
    alignas(inotify_event) char events[4096];
    return fd_ >= 0 && read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
  int watch_;
};

struct Inputs {
  Bytes small;       // 4800 bytes, no geometry fits: the dialog opens at 350 x 233
  Bytes entered;     // 2600 bytes, loaded as 26 x 50 YUYV entered in the dialog
  Bytes processors;  // 1000 x 600 UYVY; rewritten while the dialog is open
  Bytes rewritten;   // what it is rewritten with
  Bytes reset;       // 160 x 150
  Bytes preview;     // 1000 x 600, 1,200,000 bytes
  Bytes short_file;  // two whole sub-images of 200 x 150 and 123 bytes more
  Bytes guessed;     // a colour pattern of 1056 x 704, a known camera size
  Picture pattern;
  Bytes tall;        // a colour pattern of 500 x 700 as a 1 x 2 matrix of 500 x 350
  Bytes in_float;    // 101 x 37 YUYV, random: loaded in float and overwritten
};

Inputs &inputs() {
  static Inputs in;
  return in;
}

// --- Expectations -------------------------------------------------------

// Byte offsets of the first luma, Cb and Cr in a pixel pair.
struct Order {
  int y, u, v;
};
Order order_of(ByteOrder order) {
  return order == ByteOrder::YUYV ? Order{0, 1, 3} : Order{1, 0, 2};
}

// Picture pixel (x, y) of `file` in format f, or white when its stored
// row is not wholly in the file.
void expected_pixel(const Bytes &file, const RawFormat &f, int x, int y, uint8_t *rgb) {
  const Geometry &g = f.geometry;
  const int64_t w = g.width, h = g.height;
  const int64_t tile_x = x / w, tile_y = y / h, j = x % w, row = y % h;
  const int64_t start = (tile_y * g.across + tile_x) * (w * h * 2) + row * w * 2;
  if (start + w * 2 > static_cast<int64_t>(file.size())) {
    rgb[0] = rgb[1] = rgb[2] = 255;
    return;
  }
  const Order o = order_of(f.order);
  const int64_t pair = start + 4 * (j / 2);
  const uint8_t no_cr = 0;
  const bool half_pair = w % 2 == 1 && j == w - 1;
  ycbcr_to_rgb(&file[start + o.y + 2 * j], &file[pair + o.u],
               half_pair ? &no_cr : &file[pair + o.v], rgb);
}

// Where the picture of f lies in a preview area of pw x ph: the whole
// picture (W = w x sx by H = h x sy) at one scale both ways, as large as
// fits but never magnified, in the middle; each preview coordinate from
// the picture's corner times the scale rounded to nearest with halves to
// even.
struct Placement {
  int left = 0, top = 0, cols = 0, rows = 0;
  double scale = 1;
  int at(int i) const { return static_cast<int>(std::nearbyint(i * scale)); }
};

Placement placement(const RawFormat &f, int pw, int ph) {
  Placement p;
  const int W = int(picture_width(f.geometry)), H = int(picture_height(f.geometry));
  p.scale = std::max({double(W) / pw, double(H) / ph, 1.0});
  while (p.cols < pw && p.at(p.cols) < W)
    ++p.cols;
  while (p.rows < ph && p.at(p.rows) < H)
    ++p.rows;
  p.left = (pw - p.cols) / 2;
  p.top = (ph - p.rows) / 2;
  return p;
}

// What the preview shows of the picture: its pixels where the file holds
// them, white where it does not.
Picture expected_picture(const Bytes &file, const RawFormat &f, const Placement &p) {
  Picture out;
  out.width = p.cols;
  out.height = p.rows;
  out.rgb.assign(size_t(p.cols) * p.rows * 3, 255);
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.cols; ++c)
      expected_pixel(file, f, p.at(c), p.at(r), &out.rgb[(size_t(r) * p.cols + c) * 3]);
  return out;
}

Picture crop(const Picture &from, int x, int y, int width, int height) {
  Picture out;
  out.width = width;
  out.height = height;
  for (int r = 0; r < height; ++r)
    out.rgb.insert(out.rgb.end(), from.at(x, y + r), from.at(x, y + r) + size_t(width) * 3);
  return out;
}

// The first white pixel of the preview outside the picture (which must be
// drawn as no picture, never as the white of missing data), as "x,y";
// empty when there is none.
std::string white_outside(const Picture &shown, const Placement &p) {
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      const bool inside = x >= p.left && x < p.left + p.cols && y >= p.top && y < p.top + p.rows;
      const uint8_t *px = shown.at(x, y);
      if (!inside && px[0] == 255 && px[1] == 255 && px[2] == 255)
        return std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

// Lines of text in a note's strip: runs of drawn rows with at least one
// blank row between them, right of the warning icon's place.
int text_lines(const Picture &strip) {
  constexpr int kIconPlace = 36;
  if (strip.width <= kIconPlace)
    return 0;
  Picture text;
  text.width = strip.width - kIconPlace;
  text.height = strip.height;
  for (int y = 0; y < strip.height; ++y)
    text.rgb.insert(text.rgb.end(), strip.at(kIconPlace, y), strip.at(strip.width - 1, y) + 3);
  return int(ink_bands(text, 1).size());
}

// A colour pattern: hue across, brightness down, a dark grid.
Picture pattern_picture(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t *px = &p.rgb[(size_t(y) * width + x) * 3];
      if (x % 88 == 0 || y % 88 == 0) {
        px[0] = px[1] = px[2] = 40;
        continue;
      }
      const double h = 6.0 * x / width, v = 0.35 + 0.65 * (1.0 - double(y) / height);
      const int sector = static_cast<int>(h) % 6;
      const double f = h - std::floor(h);
      double r = 0, gr = 0, b = 0;
      switch (sector) {
        case 0: r = 1; gr = f; break;
        case 1: r = 1 - f; gr = 1; break;
        case 2: gr = 1; b = f; break;
        case 3: gr = 1 - f; b = 1; break;
        case 4: r = f; b = 1; break;
        default: r = 1; b = 1 - f; break;
      }
      px[0] = static_cast<uint8_t>(r * v * 255 + 0.5);
      px[1] = static_cast<uint8_t>(gr * v * 255 + 0.5);
      px[2] = static_cast<uint8_t>(b * v * 255 + 0.5);
    }
  return p;
}

// --- The cases, in the order GIMP runs them -------------------------------

// The float precision, which GIMP 2.10's plug-in has not.
constexpr OnHosts kFloatPrecision = gimp3_only("GIMP 2.10's plug-in loads 8-bit only");

// What the GIMP 3 load dialog does not do as the 2.10 one does.
constexpr OnHosts kGivenGeometryDialog =
    gimp2_only("GIMP 3's interactive load opens on the size's guess or the kept values, "
               "whatever the call gives");

std::string load_case(DialogSession &s, const std::string &file, const std::string &ppm,
                      const std::string &before = "") {
  return before + "(rawyuv-dialog-load " + q(s.batch().file(file)) + " " +
         q(s.batch().file(ppm)) + ")";
}

void add_cases(DialogSession &s) {
  Inputs &in = inputs();
  in.small = random_bytes(4800, 101);
  in.entered = random_bytes(2600, 102);
  in.processors = random_bytes(1200000, 103);
  in.rewritten = random_bytes(1200000, 104);
  in.reset = random_bytes(48000, 105);
  in.preview = random_bytes(1200000, 106);
  in.short_file = random_bytes(2 * 200 * 150 * 2 + 123, 107);
  in.pattern = pattern_picture(1056, 704);
  in.guessed = encode_expected(in.pattern, raw_format(1056, 704, 1, 1, UYVY));
  in.tall = encode_expected(pattern_picture(500, 700), raw_format(500, 350, 1, 2, UYVY));
  in.in_float = random_bytes(101 * 37 * 2, 109);

  // Every size but the last fits no known geometry, so that what the dialog
  // opens with comes from the stored values or the defaults.
  for (const Bytes *b : {&in.small, &in.entered, &in.processors, &in.reset, &in.preview,
                         &in.short_file, &in.tall, &in.guessed}) {
    if (guess_geometry(static_cast<int64_t>(b->size())).found() != (b == &in.guessed))
      throw std::runtime_error("input of " + std::to_string(b->size()) +
                               " bytes: unexpected guess");
  }
  write_file(s.batch().file("small.raw"), in.small);
  write_file(s.batch().file("entered.raw"), in.entered);
  write_file(s.batch().file("processors.raw"), in.processors);
  write_file(s.batch().file("reset.raw"), in.reset);
  write_file(s.batch().file("preview.raw"), in.preview);
  write_file(s.batch().file("short.raw"), in.short_file);
  write_file(s.batch().file("pattern.422"), in.guessed);
  write_file(s.batch().file("tall.raw"), in.tall);
  write_file(s.batch().file("float.raw"), in.in_float);

  s.add_case("missing-file", load_case(s, "missing.raw", "x.ppm"));
  s.add_dialog_case("cancel-nothing-stored", LOAD_TITLE, load_case(s, "small.raw", "x.ppm"));
  s.add_dialog_case("close-nothing-stored", LOAD_TITLE, load_case(s, "small.raw", "x.ppm"));
  s.add_dialog_case("size-not-guessed", LOAD_TITLE, load_case(s, "small.raw", "x.ppm"));
  s.add_dialog_case("open-entered-values", LOAD_TITLE,
                    load_case(s, "entered.raw", "entered.ppm"));
  s.add_dialog_case("processors-no-redraw", LOAD_TITLE,
                    load_case(s, "processors.raw", "processors.ppm",
                              store_record(LOAD, record(1, 4, 1000, 600, 1, 1, 0)) + "\n  "));
  s.add_dialog_case("reset", LOAD_TITLE,
                    load_case(s, "reset.raw", "reset.ppm",
                              store_record(LOAD, record(1, 3, 160, 150, 1, 1, 1)) + "\n  "));
  s.add_dialog_case("preview-orders-and-matrix", LOAD_TITLE,
                    load_case(s, "preview.raw", "x.ppm",
                              store_record(LOAD, record(1, 4, 1000, 600, 1, 1, 0)) + "\n  "));
  s.add_dialog_case("preview-short-file", LOAD_TITLE,
                    load_case(s, "short.raw", "short.ppm",
                              store_record(LOAD, record(1, 4, 200, 150, 3, 1, 1)) + "\n  "));
  s.add_dialog_case("note-wraps", LOAD_TITLE,
                    load_case(s, "preview.raw", "x.ppm",
                              store_record(LOAD, record(1, 4, 1000, 600, 1, 1, 0)) + "\n  "));
  // 300,000 x 1 in 2 x 1 has the file's 1,200,000 bytes, but is wider
  // than GIMP can hold: Open is on, and the load fails.
  s.add_dialog_case("failed-open", LOAD_TITLE,
                    load_case(s, "preview.raw", "x.ppm",
                              store_record(LOAD, record(1, 4, 1000, 600, 1, 1, 0)) + "\n  "));
  s.add_case("stored-after-failed-open", "(list (list \"stored\" (rawyuv-stored " + q(LOAD) + ")))");
  s.add_dialog_case("guessed-pattern", LOAD_TITLE,
                    load_case(s, "pattern.422", "pattern.ppm",
                              store_record(LOAD, record(1, 4, 8, 8, 2, 2, 0)) + "\n  "));
  s.add_dialog_case("enter-at-opening-focus", LOAD_TITLE,
                    load_case(s, "pattern.422", "pattern-enter.ppm"));
  s.add_dialog_case("enter-in-an-entry", LOAD_TITLE,
                    load_case(s, "preview.raw", "preview-enter.ppm",
                              store_record(LOAD, record(1, 4, 1000, 600, 1, 1, 0)) + "\n  "));
  // The exact loader's dialog opens on its parameters, not on the guess
  // (1056 x 704) of the file's size.
  if (kGivenGeometryDialog.runs_here())
    s.add_dialog_case("exact-load-dialog", LOAD_TITLE,
                      load_raw_and_export("RUN-INTERACTIVE", s.batch().file("pattern.422"),
                                          s.batch().file("pattern-exact.ppm"),
                                          Geometry{528, 704, 2, 1}, 1, 0));
  // Opened in float from the dialog, then overwritten as File > Overwrite
  // does: an export with the last values over the file it came from.
  if (kFloatPrecision.runs_here())
    s.add_dialog_case(
        "float-open-overwrite", LOAD_TITLE,
        store_record(LOAD, record(1, 4, 101, 37, 1, 1, 1)) +
            "\n  (let ((image (car (file-raw-yuv-422-load #:run-mode RUN-INTERACTIVE #:file " +
            q(s.batch().file("float.raw")) +
            "))))\n    (file-raw-yuv-422-export #:run-mode RUN-WITH-LAST-VALS #:image image "
            "#:file " +
            q(s.batch().file("float.raw")) +
            ")\n    (list (list \"precision\" (car (gimp-image-get-precision image)))))");
  s.add_dialog_case("whole-tall-picture", LOAD_TITLE,
                    load_case(s, "tall.raw", "x.ppm",
                              store_record(LOAD, record(1, 4, 500, 350, 1, 2, 0)) + "\n  "));
}

// --- Driving ------------------------------------------------------------

constexpr char kLoadDialogLabel[] = "load-dialog";

class LoadDialog : public DialogTest<kLoadDialogLabel, add_cases> {
 protected:
  Rect preview_area(unsigned long w) { return s().preview_area(w); }

  // Polls the screen until the preview shows `file` with geometry g, at
  // most timeout_ms: the picture's pixels (white where the file has none)
  // and, around it, no white; the last difference otherwise.
  ::testing::AssertionResult preview_shows(unsigned long w, const Bytes &file,
                                           const RawFormat &g, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    ::testing::AssertionResult last = ::testing::AssertionFailure() << "no picture of the screen";
    do {
      const Rect area = preview_area(w);
      const Picture shown = x().grab(area);
      if (shown.width > 0) {
        const Placement p = placement(g, area.width, area.height);
        last = same_pixels(expected_picture(file, g, p),
                           crop(shown, p.left, p.top, p.cols, p.rows));
        const std::string white = white_outside(shown, p);
        if (last && white.empty())
          return last;
        if (!white.empty())
          last = ::testing::AssertionFailure() << "white outside the picture at " << white;
        last << " (preview area " << area.width << " x " << area.height << " at " << area.x
             << "," << area.y << ")";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    } while (std::chrono::steady_clock::now() < deadline);
    return last;
  }

  // The strip between the last field and the buttons, where the note of the
  // bytes needed is. GTK 2 gives each field and button an X window of its
  // own; in GTK 3 the note is the band of drawn rows above the two rows of
  // buttons (the settings buttons, then Help to Open), from its top to the
  // buttons.
  Rect note_above_buttons(unsigned long w) {
    if (!on_gimp3())
      return strip_above_buttons(x(), w);
    const Rect dialog = x().geometry(w);
    const Picture shot = drawn(w, dialog);
    const std::vector<Band> bands = ink_bands(shot, 4);
    if (bands.size() < 3)
      return Rect{};
    const Band &note = bands[bands.size() - 3], &buttons = bands[bands.size() - 2];
    return Rect{dialog.x, dialog.y + note.top, dialog.width, buttons.top - 1 - note.top};
  }
};

const char kNothingStored[] = "none";

TEST_F(LoadDialog, MissingFileFailsWithoutADialog) {
  // Poll for the outcome, watching that no dialog shows meanwhile.
  bool dialog_shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!s().batch().ended("missing-file") && s().batch().running() &&
         std::chrono::steady_clock::now() < deadline) {
    for (const unsigned long w : x().find(LOAD_TITLE)) {
      dialog_shown = true;
      x().keys(w, {"Escape"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s().batch().poll();
  }
  EXPECT_FALSE(dialog_shown);
  RAWYUV_EXPECT_ON_THIS_HOST(refused_by_gimp3(kGimp3RefusesTheFile), s().outcome("missing-file"));
  const CaseOutcome &r = s().outcome("missing-file");
  ASSERT_FALSE(r.ok) << r.describe();
  EXPECT_EQ(r.error, "Procedure execution of file-raw-yuv-422-load failed: Could not open '" +
                         s().batch().file("missing.raw") +
                         "' for reading: No such file or directory");
  EXPECT_EQ(r.int_fact("images"), 0);
}

TEST_F(LoadDialog, CancelGivesCancelAndStoresNothing) {
  const unsigned long w = s().open("cancel-nothing-stored");
  ASSERT_NE(w, 0u);
  // Nothing stored and nothing guessed: the dialog opens at 350 x 233, of
  // which the file holds 6 rows and a part.
  EXPECT_TRUE(preview_shows(w, inputs().small, raw_format(350, 233, 1, 1, UYVY)));
  // Changes made before Cancel are not stored either.
  set_entry(w, kWidthEntry, 40);
  ASSERT_TRUE(x().keys(w, {"alt+c"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("cancel-nothing-stored");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "cancel") << r.describe();
  EXPECT_EQ(r.fact("stored"), kNothingStored);
  EXPECT_EQ(r.int_fact("images"), 0);
}

TEST_F(LoadDialog, ClosingTheWindowGivesCancelAndStoresNothing) {
  const unsigned long w = s().open("close-nothing-stored");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().request_close(w));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("close-nothing-stored");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "cancel") << r.describe();
  EXPECT_EQ(r.fact("stored"), kNothingStored);
  EXPECT_EQ(r.int_fact("images"), 0);
}

// The file's size fits nothing: the dialog says so above the preview, and
// marks the bytes its 350 x 233 need against the 4,800 the file has; the
// mark goes while a geometry of 4,800 bytes is chosen and comes back when
// the bytes differ again.
TEST_F(LoadDialog, SizeNotGuessedIsSaidAndTheBytesNeededAreMarkedWhileTheyDiffer) {
  const unsigned long w = s().open("size-not-guessed");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(preview_shows(w, inputs().small, raw_format(350, 233, 1, 1, UYVY)));
  const Rect dialog = x().geometry(w);
  const Rect above_preview{dialog.x, dialog.y + 30, dialog.width,
                           preview_area(w).y - 5 - (dialog.y + 30)};
  EXPECT_FALSE(uniform(drawn(w, above_preview))) << "no note above the preview";

  const Rect line = note_above_buttons(w);
  ASSERT_FALSE(line.empty());
  const Rect icon{line.x, line.y, 36, line.height};
  // The notes are drawn apart from the preview: each grab waits for its own.
  const Picture marked = drawn(w, line), marked_icon = drawn(w, icon);

  set_entry(w, kWidthEntry, 40);
  set_entry(w, kHeightEntry, 60);
  ASSERT_TRUE(preview_shows(w, inputs().small, raw_format(40, 60, 1, 1, UYVY)));
  const Picture same = drawn(w, line), same_icon = drawn(w, icon);
  EXPECT_FALSE(same_pixels(marked, same));
  EXPECT_FALSE(same_pixels(marked_icon, same_icon)) << "the bytes agree but are still marked";

  set_entry(w, kWidthEntry, 41);
  ASSERT_TRUE(preview_shows(w, inputs().small, raw_format(41, 60, 1, 1, UYVY)));
  EXPECT_FALSE(same_pixels(same, drawn(w, line)));
  EXPECT_TRUE(same_pixels(marked_icon, drawn(w, icon))) << "the bytes differ but are not marked";

  ASSERT_TRUE(x().keys(w, {"Escape"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("size-not-guessed");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "cancel");
}

TEST_F(LoadDialog, OpenLoadsWithTheEnteredValuesAndStoresThem) {
  const unsigned long w = s().open("open-entered-values");
  ASSERT_NE(w, 0u);
  set_entry(w, kWidthEntry, 26);
  set_entry(w, kHeightEntry, 50);
  ASSERT_TRUE(x().keys(w, {"alt+t", "Down"}));  // UYVY -> YUYV
  ASSERT_TRUE(preview_shows(w, inputs().entered, raw_format(26, 50, 1, 1, YUYV)));
  ASSERT_TRUE(x().keys(w, {"alt+o"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("open-entered-values");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "image");
  EXPECT_EQ(r.int_fact("width"), 26);
  EXPECT_EQ(r.int_fact("height"), 50);
  EXPECT_TRUE(same_pixels(decode_expected(inputs().entered, raw_format(26, 50, 1, 1, YUYV)),
                          read_ppm(s().batch().file("entered.ppm"))));
  EXPECT_EQ(r.fact("stored"), stored_text(record(1, kDefaultProcessors, 26, 50, 1, 1, 1)));
}

TEST_F(LoadDialog, ProcessorsEntryChangesTheValueButDoesNotRedraw) {
  const RawFormat uyvy = raw_format(1000, 600, 1, 1, UYVY);
  const RawFormat yuyv = raw_format(1000, 600, 1, 1, YUYV);
  const unsigned long w = s().open("processors-no-redraw");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(preview_shows(w, inputs().processors, uyvy));
  // New bytes under the open file: only a redraw can show them.
  {
    std::fstream f(s().batch().file("processors.raw"), std::ios::in | std::ios::out |
                                                          std::ios::binary);
    f.write(reinterpret_cast<const char *>(inputs().rewritten.data()),
            std::streamsize(inputs().rewritten.size()));
    ASSERT_TRUE(f.good());
  }
  // A redraw reads the file: every read from now on is seen.
  const FileReads reads(s().batch().file("processors.raw"));
  set_entry(w, kProcessorsEntry, 7);
  // A redraw comes 70 ms after a change. Once the dialog has read the keys
  // and its main loop has run again after that is due, one more round trip
  // ends after any redraw then due has read the file.
  ASSERT_TRUE(x().round_trip(w)) << "the dialog does not answer";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(x().round_trip(w) && x().round_trip(w)) << "the dialog does not answer";
  EXPECT_FALSE(reads.any()) << "the processors entry made the preview redraw";
  EXPECT_TRUE(preview_shows(w, inputs().processors, uyvy, 0))
      << "the processors entry made the preview redraw";
  // The byte order does redraw, now from the new bytes.
  ASSERT_TRUE(x().keys(w, {"alt+t", "Down"}));
  EXPECT_TRUE(preview_shows(w, inputs().rewritten, yuyv));
  ASSERT_TRUE(x().keys(w, {"alt+o"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("processors-no-redraw");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "image");
  EXPECT_EQ(r.fact("stored"), stored_text(record(1, 7, 1000, 600, 1, 1, 1)));
  EXPECT_TRUE(same_pixels(decode_expected(inputs().rewritten, yuyv),
                          read_ppm(s().batch().file("processors.ppm"))));
}

TEST_F(LoadDialog, ResetBringsBackEveryOpeningValueAndKeepsTheDialogOpen) {
  const RawFormat opening = raw_format(160, 150, 1, 1, YUYV);
  const RawFormat changed = raw_format(80, 75, 2, 2, UYVY);
  const unsigned long w = s().open("reset");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(preview_shows(w, inputs().reset, opening));
  ASSERT_TRUE(x().keys(w, {"alt+t", "Up"}));  // YUYV -> UYVY
  set_entry(w, kProcessorsEntry, 2);
  set_entry(w, kWidthEntry, 80);
  set_entry(w, kHeightEntry, 75);
  set_entry(w, kAcrossEntry, 2);
  set_entry(w, kDownEntry, 2);
  ASSERT_TRUE(preview_shows(w, inputs().reset, changed));
  press_reset(w);
  EXPECT_TRUE(preview_shows(w, inputs().reset, opening));
  EXPECT_TRUE(x().viewable(w)) << "Reset closed the dialog";
  ASSERT_TRUE(x().keys(w, {"alt+o"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("reset");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "image");
  // The processors entry too, though it does not show in the preview.
  EXPECT_EQ(r.fact("stored"), stored_text(record(1, 3, 160, 150, 1, 1, 1)));
  EXPECT_TRUE(same_pixels(decode_expected(inputs().reset, opening),
                          read_ppm(s().batch().file("reset.ppm"))));
}

TEST_F(LoadDialog, PreviewShowsBothByteOrdersAndTheMatrix) {
  const unsigned long w = s().open("preview-orders-and-matrix");
  ASSERT_NE(w, 0u);
  // 1000 x 600 is wider in proportion than the preview: white rows above
  // and below.
  EXPECT_TRUE(preview_shows(w, inputs().preview, raw_format(1000, 600, 1, 1, UYVY)));
  // A wider dialog gives a wider preview, redrawn at its new size; made
  // even, so that a scale of 2.5 puts every odd preview column and row on
  // a half, which goes to the even picture column or row.
  const Rect before = preview_area(w);
  const Rect dialog = x().geometry(w);
  ASSERT_TRUE(x().resize(w, dialog.width + (before.width % 2 == 0 ? 40 : 41), dialog.height));
  int pw = before.width;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pw == before.width && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pw = preview_area(w).width;
  }
  ASSERT_GT(pw, before.width) << "the preview did not grow with the dialog";
  ASSERT_EQ(pw % 2, 0);
  EXPECT_TRUE(preview_shows(w, inputs().preview, raw_format(1000, 600, 1, 1, UYVY)));
  // Low enough that the width decides the scale.
  set_entry(w, kHeightEntry, 400);
  set_entry(w, kWidthEntry, pw * 5 / 2);
  EXPECT_TRUE(preview_shows(w, inputs().preview, raw_format(pw * 5 / 2, 400, 1, 1, UYVY)));
  ASSERT_TRUE(x().keys(w, {"alt+t", "Down"}));
  EXPECT_TRUE(preview_shows(w, inputs().preview, raw_format(pw * 5 / 2, 400, 1, 1, YUYV)));
  set_entry(w, kWidthEntry, 500);
  set_entry(w, kHeightEntry, 300);
  set_entry(w, kAcrossEntry, 2);
  set_entry(w, kDownEntry, 2);
  EXPECT_TRUE(preview_shows(w, inputs().preview, raw_format(500, 300, 2, 2, YUYV)));
  ASSERT_TRUE(x().keys(w, {"Escape"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("preview-orders-and-matrix");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "cancel");
  // What the case stored before the call stays as it was.
  EXPECT_EQ(r.fact("stored"), stored_text(record(1, 4, 1000, 600, 1, 1, 0)));
}

// White where the file ends; while the file is too short for the
// geometry, Open and Enter do nothing (the load would be refused), and
// once the geometry fits, Enter opens: a load of the short geometry would
// have failed.
TEST_F(LoadDialog, PreviewIsWhiteWhereTheFileEndsAndOpenIsOffWhileTheFileIsTooShort) {
  const unsigned long w = s().open("preview-short-file");
  ASSERT_NE(w, 0u);
  // The third sub-image's first row is cut short, the rest lies beyond the
  // end: the right third is white.
  EXPECT_TRUE(preview_shows(w, inputs().short_file, raw_format(200, 150, 3, 1, YUYV)));
  set_entry(w, kDownEntry, 2);  // and the whole second matrix row
  EXPECT_TRUE(preview_shows(w, inputs().short_file, raw_format(200, 150, 3, 2, YUYV)));
  ASSERT_TRUE(x().keys(w, {"alt+o"}));
  Keys enter_in_height = kHeightEntry;
  enter_in_height.push_back("Return");
  ASSERT_TRUE(x().keys(w, enter_in_height));
  // Two whole sub-images and 123 bytes: 2 x 1 fits.
  set_entry(w, kDownEntry, 1);
  set_entry(w, kAcrossEntry, 2);
  ASSERT_TRUE(preview_shows(w, inputs().short_file, raw_format(200, 150, 2, 1, YUYV)));
  ASSERT_TRUE(x().keys(w, enter_in_height));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("preview-short-file");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "image");
  EXPECT_EQ(r.int_fact("width"), 400);
  EXPECT_EQ(r.int_fact("height"), 150);
  EXPECT_TRUE(same_pixels(decode_expected(inputs().short_file, raw_format(200, 150, 2, 1, YUYV)),
                          read_ppm(s().batch().file("short.ppm"))));
}

// The note of the bytes needed grows from one line to two: the dialog
// keeps its size, so Open stays under the pointer.
TEST_F(LoadDialog, DialogKeepsItsSizeAsTheNoteWraps) {
  const unsigned long w = s().open("note-wraps");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(preview_shows(w, inputs().preview, raw_format(1000, 600, 1, 1, UYVY)));
  const Rect before = x().geometry(w);
  const Rect note = note_above_buttons(w);
  ASSERT_FALSE(note.empty());
  ASSERT_EQ(text_lines(drawn(w, note)), 1) << "\"needs 1,200,000 bytes, as many as the file has\"";
  // "needs 18,000,000,000,000 bytes; the file has 1,200,000", in bold.
  set_entry(w, kAcrossEntry, 5);
  set_entry(w, kDownEntry, 5);
  set_entry(w, kWidthEntry, 600000);
  set_entry(w, kHeightEntry, 600000);
  int lines = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((lines = text_lines(x().grab(note))) < 2 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  ASSERT_EQ(lines, 2) << "the note did not wrap";
  const Rect after = x().geometry(w);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  ASSERT_TRUE(x().keys(w, {"Escape"}));
  s().wait_closed(w);
}

// A geometry of the file's size that GIMP cannot hold: Open is on, the
// load fails with the loader's message, and the values of the dialog are
// not stored.
TEST_F(LoadDialog, FailedOpenStoresNothing) {
  const unsigned long w = s().open("failed-open");
  ASSERT_NE(w, 0u);
  set_entry(w, kHeightEntry, 1);
  set_entry(w, kAcrossEntry, 2);
  set_entry(w, kWidthEntry, 300000);
  ASSERT_TRUE(x().keys(w, {"alt+o"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("failed-open");
  ASSERT_FALSE(r.ok) << r.describe();
  EXPECT_NE(r.error.find("larger than GIMP can hold"), std::string::npos) << r.error;
  EXPECT_EQ(r.int_fact("images"), 0);
  const CaseOutcome &after = s().outcome("stored-after-failed-open");
  ASSERT_TRUE(after.ok) << after.describe();
  EXPECT_EQ(after.fact("stored"), stored_text(record(1, 4, 1000, 600, 1, 1, 0)));
}

TEST_F(LoadDialog, GuessedGeometryOpensAndLoads) {
  const RawFormat g = raw_format(1056, 704, 1, 1, UYVY);
  const unsigned long w = s().open("guessed-pattern");
  ASSERT_NE(w, 0u);
  // The guess wins over the stored 8 x 8 in 2 x 2; the stored UYVY applies.
  ASSERT_TRUE(preview_shows(w, inputs().guessed, g));
  shoot(w, "load-dialog");
  ASSERT_TRUE(x().keys(w, {"alt+o"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("guessed-pattern");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "image");
  EXPECT_EQ(r.int_fact("width"), 1056);
  EXPECT_EQ(r.int_fact("height"), 704);
  EXPECT_TRUE(same_pixels(decode_expected(inputs().guessed, g),
                          read_ppm(s().batch().file("pattern.ppm"))));
  EXPECT_EQ(r.fact("stored"), stored_text(record(1, 4, 1056, 704, 1, 1, 0)));
}

TEST_F(LoadDialog, EnterAtTheFocusTheDialogOpensWithOpens) {
  const unsigned long w = s().open("enter-at-opening-focus");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(preview_shows(w, inputs().guessed, raw_format(1056, 704, 1, 1, UYVY)));
  ASSERT_TRUE(x().keys(w, {"Return"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("enter-at-opening-focus");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "image");
  EXPECT_EQ(r.int_fact("width"), 1056);
  EXPECT_EQ(r.int_fact("height"), 704);
}

// Enter in an entry takes the value typed there (no Tab first) and opens.
TEST_F(LoadDialog, EnterInAnEntryOpensWithTheValueTyped) {
  const unsigned long w = s().open("enter-in-an-entry");
  ASSERT_NE(w, 0u);
  Keys keys = kHeightEntry;
  keys.push_back("ctrl+a");
  ASSERT_TRUE(x().keys(w, keys));
  ASSERT_TRUE(x().type(w, "500"));
  ASSERT_TRUE(x().keys(w, {"Return"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("enter-in-an-entry");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "image");
  EXPECT_EQ(r.int_fact("width"), 1000);
  EXPECT_EQ(r.int_fact("height"), 500);
  EXPECT_TRUE(same_pixels(decode_expected(inputs().preview, raw_format(1000, 500, 1, 1, UYVY)),
                          read_ppm(s().batch().file("preview-enter.ppm"))));
}

TEST_F(LoadDialog, ExactLoadOpensOnItsParametersAndLoadsThem) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kGivenGeometryDialog);
  const RawFormat given = raw_format(528, 704, 2, 1, YUYV);
  const unsigned long w = s().open("exact-load-dialog");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(preview_shows(w, inputs().guessed, given));
  ASSERT_TRUE(x().keys(w, {"Return"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("exact-load-dialog");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.int_fact("width"), 1056);
  EXPECT_EQ(r.int_fact("height"), 704);
  EXPECT_TRUE(same_pixels(decode_expected(inputs().guessed, given),
                          read_ppm(s().batch().file("pattern-exact.ppm"))));
}

// Precision (Alt+E) set to 32-bit floating point: the image is float, and
// overwritten unedited it writes the file's own bytes back.
TEST_F(LoadDialog, FloatChosenInTheDialogOverwritesTheFileByteForByte) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kFloatPrecision);
  const unsigned long w = s().open("float-open-overwrite");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(preview_shows(w, inputs().in_float, raw_format(101, 37, 1, 1, YUYV)));
  ASSERT_TRUE(x().keys(w, {"alt+e", "Down"}));  // 8-bit integer -> 32-bit floating point
  ASSERT_TRUE(x().keys(w, {"alt+o"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("float-open-overwrite");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.int_fact("precision"), 650);  // GIMP_PRECISION_FLOAT_NON_LINEAR
  EXPECT_TRUE(same_bytes(inputs().in_float, read_file(s().batch().file("float.raw"))));
}

// A 1 x 2 matrix taller than wide: both sub-images show, narrowed into the
// middle; with a taller height chosen, white where the file ends.
TEST_F(LoadDialog, TallPictureShowsWholeInTheMiddleOfThePreview) {
  const unsigned long w = s().open("whole-tall-picture");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(preview_shows(w, inputs().tall, raw_format(500, 350, 1, 2, UYVY)));
  set_entry(w, kHeightEntry, 400);
  EXPECT_TRUE(preview_shows(w, inputs().tall, raw_format(500, 400, 1, 2, UYVY)));
  shoot(w, "load-dialog-needs");
  ASSERT_TRUE(x().keys(w, {"Escape"}));
  s().wait_closed(w);
}

// The plug-in's warnings and criticals on the console of a session
// (GLib's "(file-raw-yuv-422:PID): DOMAIN-WARNING **: ..."), one a line.
std::string plugin_warnings(const std::string &log) {
  std::string found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("(file-raw-yuv-422:", 0) == 0 &&
        (line.find("-WARNING **") != std::string::npos ||
         line.find("-CRITICAL **") != std::string::npos))
      found += line + "\n";
  return found;
}

// Every path the cases took (dialogs opened, confirmed, cancelled and
// closed, loads that failed) leaves nothing on the console from the
// plug-in but its own lines.
TEST_F(LoadDialog, ThePlugInLeavesNoWarningOnTheConsole) {
  const CaseOutcome &last = s().outcome("whole-tall-picture");
  ASSERT_TRUE(last.reported);
  s().batch().poll();
  EXPECT_EQ(plugin_warnings(s().batch().console_log()), "");
}

// --- Help, in GIMP with its user interface ---------------------------------

Bytes text_bytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The console GIMP has no help system: the Help case runs in a GIMP of its
// own with the interface, on the same kind of private display.
void add_help_cases(DialogSession &s) {
  s.use_gimp_gui();
  write_file(s.batch().file("help.raw"), random_bytes(4800, 108));
  s.add_dialog_case("help", LOAD_TITLE, load_case(s, "help.raw", "x.ppm"));
}

constexpr char kHelpLabel[] = "load-dialog-help";

class LoadDialogHelp : public DialogTest<kHelpLabel, add_help_cases> {
 protected:
  // The web browser GIO starts for a page: a recorder that writes the
  // address it is given into the batch's folder, the default application
  // for HTML in GIMP's private XDG folders (which exist once GIMP runs).
  void install_recorder() {
    const std::string recorder = s().batch().file("recorder.sh");
    write_file(recorder, text_bytes("#!/bin/sh\necho \"$1\" >> '" +
                                    s().batch().file("opened.txt") + "'\n"));
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    const std::string session = s().batch().session_folder();
    std::filesystem::create_directories(session + "/data/applications");
    write_file(session + "/data/applications/rawyuv-recorder.desktop",
               text_bytes("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                          " %u\nMimeType=text/html;\nNoDisplay=true\n"));
    std::filesystem::create_directories(session + "/config");
    write_file(session + "/config/mimeapps.list",
               text_bytes("[Default Applications]\ntext/html=rawyuv-recorder.desktop\n"));
  }

  // Where make install puts the help page: beside the plug-in.
  std::string help_folder() {
    const std::string plugins = s().batch().session_folder() + "/profile/plug-ins";
    return (on_gimp3() ? plugins + "/file-raw-yuv-422" : plugins) + "/file-raw-yuv-422-help";
  }

  // Presses the dialog's Help button: the leftmost button of the lowest
  // row of drawn rows, once the dialog has drawn them.
  bool press_help(unsigned long w) {
    const Rect dialog = x().geometry(w);
    const Picture shot = drawn(w, dialog);
    const std::vector<Band> bands = ink_bands(shot, 4);
    if (bands.empty())
      return false;
    const Band &buttons = bands.back();
    const int y = (buttons.top + buttons.bottom) / 2;
    const uint8_t *bg = shot.at(0, shot.height - 1);
    int left = -1;
    for (int c = 0; c < shot.width && left < 0; ++c)
      if (ink(shot.at(c, y), bg))
        left = c;
    if (left < 0)
      return false;
    return run_command({"xdotool", "mousemove", std::to_string(dialog.x + left + 20),
                        std::to_string(dialog.y + y), "click", "1"},
                       x().display())
               .status == 0;
  }
};

// Help opens the plug-in's own page, which make install puts beside the
// plug-in and the plug-in registers with GIMP, at the part about the
// dialog, in the user's web browser; not GIMP's "user manual is not
// installed".
TEST_F(LoadDialogHelp, HelpOpensThePluginsOwnPage) {
  const unsigned long w = s().open("help");
  ASSERT_NE(w, 0u);
  const std::string built = env_or("RAWYUV_HELP_DIR", "");
  ASSERT_FALSE(built.empty()) << "RAWYUV_HELP_DIR names no help page";
  std::filesystem::copy(built, help_folder(), std::filesystem::copy_options::recursive);
  install_recorder();
  ASSERT_TRUE(press_help(w));

  // GIMP starts its help system and web browser plug-ins first.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (line.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream(s().batch().file("opened.txt")) >> line;
  }
  EXPECT_EQ(line, "file://" + help_folder() + "/en/index.html#opening-a-422-in-gimp-step-by-step");
  std::ifstream page(help_folder() + "/en/index.html");
  std::stringstream text;
  text << page.rdbuf();
  EXPECT_NE(text.str().find("<h2 id=\"opening-a-422-in-gimp-step-by-step\">"), std::string::npos);

  EXPECT_TRUE(x().viewable(w)) << "Help closed the dialog";
  ASSERT_TRUE(x().keys(w, {"Escape"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("help");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "cancel");
  EXPECT_EQ(plugin_warnings(s().batch().console_log()), "");
}

}  // namespace
