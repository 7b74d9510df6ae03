// The save dialog in a real GIMP on a private X display: OK stores the
// byte order and the matrix chosen in it, which a following save with the
// last values writes; Cancel and closing the window write and store
// nothing.
//
// All cases run in ONE start of GIMP, one after another (see
// harness/dialog_session.h); each TEST drives the dialog of its case and
// then checks what the case reported and wrote.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/dialog_session.h"
#include "harness/dialog_test.h"
#include "harness/host.h"
#include "harness/host_checks.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"
#include "harness/two_layer_image.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;

// The processors default the session's gimprc sets; a save keeps it in
// the record it stores.
constexpr int kDefaultProcessors = 4;

// The byte-order box has the mnemonic Alt+T. GIMP 2.10: each scale entry
// below it is a slider and a spin button, two Tab steps; OK is Alt+O.
// GIMP 3: each entry has a mnemonic of its own; Export is Alt+E.
const Keys kAcrossEntry = PerHost<Keys>({"alt+t", "Tab", "Tab"}, {"alt+x"}).here();
const Keys kDownEntry = PerHost<Keys>({"alt+t", "Tab", "Tab", "Tab", "Tab"}, {"alt+y"}).here();
const Keys kConfirm = PerHost<Keys>({"alt+o"}, {"alt+e"}).here();

// GIMP 2.10 asks for the values of a last-values save when it has none
// stored; GIMP 3 never shows a dialog for one (it takes the call's values,
// see procedures_test), so there the same choices are made in an
// interactive save.
const char *const kAskingMode =
    PerHost<const char *>("RUN-WITH-LAST-VALS", "RUN-INTERACTIVE").here();

// 40 x 20 pixels: 1600 bytes, which fit no known geometry, so the dialog
// opens with what is stored.
Picture &picture() {
  static Picture p = random_picture(40, 20, 201);
  return p;
}

// --- Exports: what the user sees, merged or made RGB by GIMP's export. ---
// The session asks GIMP's export to confirm its changes
// (GIMP_INTERACTIVE_EXPORT), which it otherwise makes without asking.

constexpr char EXPORT_TITLE[] = "Export File";

// GIMP 3 shows no dialog of its own for an export: it hands every run mode
// the image as the user sees it (save_test: kLayered, kConverted).
constexpr OnHosts kGimpExportDialog = gimp2_only("GIMP 3 shows no export dialog of its own");


// GIMP's export dialog, then this plug-in's.
std::vector<std::string> export_then_save() { return {EXPORT_TITLE, SAVE_TITLE}; }

constexpr int kExportWidth = 40, kExportHeight = 30;  // 4:3, guessed as 1 x 1

Picture &background() {
  static Picture p = random_picture(kExportWidth, kExportHeight, 202);
  return p;
}

Bytes &gray_levels() {
  static Bytes b = random_bytes(size_t(kExportWidth) * kExportHeight, 203);
  return b;
}

// The two-layer image over a random background, saved interactively.
std::string two_layer_save(DialogSession &s, const std::string &out) {
  return "(let* ((image " + two_layer_image(s.batch().file("background.ppm")) + ")\n"
         "       (blue (car (gimp-image-get-active-layer image)))\n"
         "       (result (file-raw-yuv-422-save RUN-INTERACTIVE image blue " +
         q(s.batch().file(out)) + " \"x\" 0 1 1)))\n"
         "    (list (list \"outcome\" (if (rawyuv-cancelled? result) \"cancel\" \"saved\"))\n"
         "          (list \"layers\" (car (gimp-image-get-layers image)))))";
}

// A gray picture opened from a PGM file, saved interactively.
std::string gray_save(DialogSession &s, const std::string &out) {
  return "(let* ((image (car (file-pnm-load RUN-NONINTERACTIVE " + q(s.batch().file("gray.pgm")) +
         " \"gray.pgm\")))\n"
         "       (result (file-raw-yuv-422-save RUN-INTERACTIVE image (rawyuv-drawable image) " +
         q(s.batch().file(out)) + " \"x\" 0 1 1)))\n"
         "    (list (list \"outcome\" (if (rawyuv-cancelled? result) \"cancel\" \"saved\"))\n"
         "          (list \"base-type\" (car (gimp-image-base-type image)))))";
}

Picture gray_as_rgb() {
  Picture out{kExportWidth, kExportHeight, {}};
  for (const uint8_t level : gray_levels())
    out.rgb.insert(out.rgb.end(), 3, level);
  return out;
}

void write_pgm(const std::string &path, int width, int height, const Bytes &levels) {
  const std::string head =
      "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes file(head.begin(), head.end());
  file.insert(file.end(), levels.begin(), levels.end());
  write_file(path, file);
}

// A 1920 x 1080 picture (a new white image), saved interactively.
std::string full_hd_save(DialogSession &s, const std::string &out) {
  return "(rawyuv-dialog-save-image RUN-INTERACTIVE (rawyuv-new-image 1920 1080) " +
         q(s.batch().file(out)) + ")";
}

// A save of a new image of the 40 x 20 picture, and one of the same image
// again.
std::string save_case(DialogSession &s, const char *mode, const std::string &out) {
  return std::string("(rawyuv-dialog-save ") + mode + " " + q(s.batch().file("in.ppm")) + " " +
         q(s.batch().file(out)) + ")";
}
std::string save_again_case(DialogSession &s, const char *mode, const std::string &out) {
  return std::string("(rawyuv-dialog-save-again ") + mode + " " + q(s.batch().file(out)) + ")";
}

// --- A picture loaded from a .422, saved after another picture's export. ---
// 20 x 10, 400 bytes: no known geometry. Loaded as one UYVY picture while
// the values stored since are YUYV in 2 x 2.
constexpr int kLoadedWidth = 20, kLoadedHeight = 10;
const RawFormat kLoadedFormat = raw_format(kLoadedWidth, kLoadedHeight, 1, 1, UYVY);

Picture &loaded_source() {
  static Picture p = random_picture(kLoadedWidth, kLoadedHeight, 204);
  return p;
}

std::string loaded_save(DialogSession &s) {
  const std::string file = s.batch().file("loaded.422");
  return store_record(SAVE, record(1, kDefaultProcessors, 0, 0, 2, 2, 1)) +
         "\n  (let ((image (rawyuv-load-with-geometry RUN-NONINTERACTIVE " + q(file) +
         " 20 10 1 1 0 1)))\n    (rawyuv-dialog-save-image RUN-INTERACTIVE image " + q(file) +
         "))";
}

void add_cases(DialogSession &s) {
  write_ppm(s.batch().file("in.ppm"), picture());
  s.add_dialog_case("cancel-nothing-stored", SAVE_TITLE,
                    save_case(s, "RUN-INTERACTIVE", "cancel.422"));
  // With nothing stored, a save with the last values asks as an
  // interactive one does.
  s.add_dialog_case("last-values-nothing-stored", SAVE_TITLE,
                    save_case(s, kAskingMode, "ok.422"));
  s.add_case("last-values-after-ok", save_again_case(s, "RUN-WITH-LAST-VALS", "last1.422"));
  s.add_dialog_case("cancel-after-changes", SAVE_TITLE,
                    save_case(s, "RUN-INTERACTIVE", "cancel2.422"));
  s.add_dialog_case("close-after-changes", SAVE_TITLE,
                    save_case(s, "RUN-INTERACTIVE", "close.422"));
  s.add_dialog_case("ok-untouched", SAVE_TITLE, save_case(s, "RUN-INTERACTIVE", "untouched.422"));
  s.add_dialog_case("ok-changes", SAVE_TITLE, save_case(s, "RUN-INTERACTIVE", "changed.422"));
  s.add_case("last-values-after-changes",
             save_again_case(s, "RUN-WITH-LAST-VALS", "last2.422"));
  s.add_dialog_case("enter-at-opening-focus", SAVE_TITLE,
                    save_case(s, "RUN-INTERACTIVE", "enter.422"));

  if (kGimpExportDialog.runs_here()) {
    s.batch().set_env("GIMP_INTERACTIVE_EXPORT", "1");
    write_ppm(s.batch().file("background.ppm"), background());
    write_pgm(s.batch().file("gray.pgm"), kExportWidth, kExportHeight, gray_levels());
    s.add_dialog_case("export-two-layers", export_then_save(),
                      two_layer_save(s, "two-layers.422"));
    s.add_dialog_case("export-gray", export_then_save(), gray_save(s, "gray.422"));
    s.add_dialog_case("export-cancelled", export_then_save(),
                      two_layer_save(s, "export-cancelled.422"));
  }

  s.add_dialog_case("read-back-hint", SAVE_TITLE, full_hd_save(s, "full-hd.422"));

  write_file(s.batch().file("loaded.422"), encode_expected(loaded_source(), kLoadedFormat));
  s.add_dialog_case("loaded-opens-on-its-own-layout", SAVE_TITLE, loaded_save(s));
}

constexpr char kSaveDialogLabel[] = "save-dialog";

class SaveDialog : public DialogTest<kSaveDialogLabel, add_cases> {
 protected:
  std::string file(const std::string &name) { return s().batch().file(name); }

  // The note above the fields: in GIMP 2.10 the strip between the dialog's
  // top and its highest child window (the byte-order box); GTK 3 gives the
  // fields no windows, and the note is the dialog's first 40 rows.
  Rect line_above_fields(unsigned long w) {
    const Rect dialog = x().geometry(w);
    if (on_gimp3())
      return Rect{dialog.x, dialog.y, dialog.width, 40};
    int fields_top = dialog.y + dialog.height;
    for (const Rect &c : x().children_by_area(w))
      if (c.width > 1)
        fields_top = std::min(fields_top, c.y);
    const int top = dialog.y;
    if (fields_top - 2 <= top)
      return Rect{};
    return Rect{dialog.x, top, dialog.width, fields_top - 2 - top};
  }

  // The strip between the lowest field and the buttons, where the hint of
  // the read-back goes. GTK 2 gives each field and button an X window of
  // its own; in GTK 3 the buttons are the two lowest bands of drawn rows
  // (the settings buttons, then Help to Export), and the lowest field the
  // lowest row above them drawn in the dialog's last tenth, where the spin
  // buttons end and the hint, wrapped at its width, never reaches.
  Rect note_under_fields(unsigned long w) {
    if (!on_gimp3())
      return strip_above_buttons(x(), w);
    const Rect dialog = x().geometry(w);
    const Picture shot = x().grab(dialog);
    const std::vector<Band> bands = ink_bands(shot, 4);
    if (bands.size() < 3)
      return Rect{};
    const int buttons_top = bands[bands.size() - 2].top;
    const uint8_t *bg = shot.at(0, shot.height - 1);
    const auto reaches_right = [&](int y) {
      for (int c = shot.width * 9 / 10; c < shot.width; ++c)
        if (ink(shot.at(c, y), bg))
          return true;
      return false;
    };
    int fields_bottom = buttons_top - 1;
    while (fields_bottom >= 0 && !reaches_right(fields_bottom))
      --fields_bottom;
    if (fields_bottom < 0)
      return Rect{};
    return Rect{dialog.x, dialog.y + fields_bottom + 2, dialog.width,
                buttons_top - 2 - (fields_bottom + 2)};
  }

  // Whether the strip under the fields comes to show a hint (or, with
  // `shown` false, to be empty) within 10 s: a redraw may lag behind the
  // keys.
  bool hint_comes_to(unsigned long w, bool shown) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      x().round_trip(w);
      const Rect strip = note_under_fields(w);
      if (!strip.empty() && uniform(x().grab(strip)) != shown)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // Whether the window has the size it opened with: fields that move
  // while the user types take the next click elsewhere.
  ::testing::AssertionResult same_size(unsigned long w, const Rect &opened) {
    const Rect now = x().geometry(w);
    if (now.width == opened.width && now.height == opened.height)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the dialog went from " << opened.width << " x "
                                         << opened.height << " to " << now.width << " x "
                                         << now.height;
  }

  // Whether `area` comes to show `expected` (or, with `equal` false, comes
  // to differ from it) within 10 s: a redraw may lag behind the keys.
  bool comes_to(unsigned long w, const Rect &area, const Picture &expected, bool equal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      x().round_trip(w);
      if (bool(same_pixels(expected, x().grab(area))) == equal)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }
};

// What OK in the dialog of the second case stores: YUYV in 2 x 4. Width and height come
// from no guess (none fits 1600 bytes) and stay 0.
const RawYuvVals kChosen = record(1, kDefaultProcessors, 0, 0, 2, 4, 1);
// The bytes written with it: sub-images of 20 x 5.
Bytes chosen_bytes() { return encode_expected(picture(), raw_format(20, 5, 2, 4, YUYV)); }

TEST_F(SaveDialog, CancelWritesAndStoresNothing) {
  const unsigned long w = s().open("cancel-nothing-stored");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, {"alt+t", "Down"}));
  set_entry(w, kAcrossEntry, 2);
  ASSERT_TRUE(x().keys(w, {"alt+c"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("cancel-nothing-stored");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "cancel");
  EXPECT_EQ(r.fact("stored"), "none");
  EXPECT_FALSE(file_exists(file("cancel.422")));
}

// GIMP 2.10 keeps what OK confirms for the next session too.
TEST_F(SaveDialog, LastValuesWithNothingStoredAsksAndOkStoresTheChoices) {
  const unsigned long w = s().open("last-values-nothing-stored");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, {"alt+t", "Down"}));  // UYVY -> YUYV
  set_entry(w, kAcrossEntry, 2);
  set_entry(w, kDownEntry, 4);
  ASSERT_TRUE(x().keys(w, {"alt+t"}));  // the focus where the dialog opened, for the picture
  shoot(w, "save-dialog");
  ASSERT_TRUE(x().keys(w, kConfirm));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("last-values-nothing-stored");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  EXPECT_EQ(r.fact("stored"), stored_text(kChosen, SAVE));
  EXPECT_EQ(r.fact("kept"), stored_text(kChosen, SAVE));
  EXPECT_TRUE(same_bytes(chosen_bytes(), read_file(file("ok.422"))));
}

// The same picture again: its own last export.
TEST_F(SaveDialog, LastValuesSaveWritesWhatOkStored) {
  const CaseOutcome &r = s().outcome("last-values-after-ok");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  EXPECT_TRUE(same_bytes(chosen_bytes(), read_file(file("last1.422"))));
}

// Changes made in a dialog that is then cancelled or closed reach neither
// the store nor the disk.
TEST_F(SaveDialog, CancelAfterChangesKeepsTheStoredValues) {
  const unsigned long w = s().open("cancel-after-changes");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, {"alt+t", "Up"}));  // YUYV -> UYVY
  set_entry(w, kAcrossEntry, 5);
  ASSERT_TRUE(x().keys(w, {"alt+c"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("cancel-after-changes");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "cancel");
  EXPECT_EQ(r.fact("stored"), stored_text(kChosen, SAVE));
  EXPECT_FALSE(file_exists(file("cancel2.422")));
}

TEST_F(SaveDialog, ClosingTheWindowKeepsTheStoredValues) {
  const unsigned long w = s().open("close-after-changes");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, {"alt+t", "Up"}));
  set_entry(w, kDownEntry, 1);
  ASSERT_TRUE(x().request_close(w));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("close-after-changes");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "cancel");
  EXPECT_EQ(r.fact("stored"), stored_text(kChosen, SAVE));
  EXPECT_FALSE(file_exists(file("close.422")));
}

// Another picture (one that did not come from a .422, of no known shape)
// opens on the stored byte order but not on the stored 2 x 4, which was
// the other picture's: OK without a change writes it whole.
TEST_F(SaveDialog, OkWithoutChangesWritesAnotherPictureWholeInTheStoredByteOrder) {
  const unsigned long w = s().open("ok-untouched");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, kConfirm));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("ok-untouched");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  EXPECT_EQ(r.fact("stored"), stored_text(record(1, kDefaultProcessors, 0, 0, 1, 1, 1), SAVE));
  EXPECT_TRUE(same_bytes(encode_expected(picture(), raw_format(40, 20, 1, 1, YUYV)),
                         read_file(file("untouched.422"))));
}

TEST_F(SaveDialog, OkWritesAndStoresChangedValues) {
  const unsigned long w = s().open("ok-changes");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, {"alt+t", "Up"}));  // YUYV -> UYVY
  set_entry(w, kAcrossEntry, 5);
  set_entry(w, kDownEntry, 1);
  ASSERT_TRUE(x().keys(w, kConfirm));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("ok-changes");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  EXPECT_EQ(r.fact("stored"), stored_text(record(1, kDefaultProcessors, 0, 0, 5, 1, 0), SAVE));
  const Bytes expected = encode_expected(picture(), raw_format(8, 20, 5, 1, UYVY));
  EXPECT_TRUE(same_bytes(expected, read_file(file("changed.422"))));
  const CaseOutcome &last = s().outcome("last-values-after-changes");
  ASSERT_TRUE(last.ok) << last.describe();
  EXPECT_TRUE(same_bytes(expected, read_file(file("last2.422"))));
}

// Enter where the dialog puts the focus (the byte-order box) is OK.
TEST_F(SaveDialog, EnterAtTheOpeningFocusIsOk) {
  const unsigned long w = s().open("enter-at-opening-focus");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, {"Return"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("enter-at-opening-focus");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  // A new picture: whole, in the byte order stored last.
  EXPECT_TRUE(same_bytes(encode_expected(picture(), raw_format(40, 20, 1, 1, UYVY)),
                         read_file(file("enter.422"))));
}

// The visible image is written, not the active layer: GIMP's export
// dialog says why it must merge, Export goes on to this dialog, and the
// copy it made is gone afterwards.
TEST_F(SaveDialog, TwoLayersAreExportedAsTheImageShowsThem) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kGimpExportDialog);
  const unsigned long w = s().open("export-two-layers");
  ASSERT_NE(w, 0u);
  shoot(w, "export-dialog");
  ASSERT_TRUE(x().keys(w, {"alt+e"}));
  const unsigned long save = x().wait_window(SAVE_TITLE, 20000);
  ASSERT_NE(save, 0u) << "no save dialog after the export";
  ASSERT_TRUE(x().keys(save, {"Return"}));
  s().wait_closed(save);
  const CaseOutcome &r = s().outcome("export-two-layers");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  EXPECT_EQ(r.int_fact("layers"), 2) << "the user's image was changed";
  EXPECT_EQ(r.int_fact("images"), 1) << "the export's copy was left behind";
  const Picture expected = composed(background());
  EXPECT_TRUE(same_bytes(encode_expected(expected, raw_format(kExportWidth, kExportHeight, 1, 1,
                                                              UYVY)),
                         read_file(file("two-layers.422"))));
}

TEST_F(SaveDialog, GrayIsExportedAsRgb) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kGimpExportDialog);
  const unsigned long w = s().open("export-gray");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, {"alt+e"}));
  const unsigned long save = x().wait_window(SAVE_TITLE, 20000);
  ASSERT_NE(save, 0u) << "no save dialog after the export";
  ASSERT_TRUE(x().keys(save, {"alt+o"}));
  s().wait_closed(save);
  const CaseOutcome &r = s().outcome("export-gray");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  EXPECT_EQ(r.int_fact("base-type"), 1) << "the user's image is no longer gray";  // GIMP_GRAY
  EXPECT_EQ(r.int_fact("images"), 1);
  EXPECT_TRUE(same_bytes(encode_expected(gray_as_rgb(), raw_format(kExportWidth, kExportHeight, 1,
                                                                   1, UYVY)),
                         read_file(file("gray.422"))));
}

TEST_F(SaveDialog, CancelInTheExportDialogWritesNothing) {
  RAWYUV_SKIP_UNLESS_ON_THIS_HOST(kGimpExportDialog);
  const unsigned long w = s().open("export-cancelled");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, {"Escape"}));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("export-cancelled");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "cancel");
  EXPECT_EQ(r.int_fact("images"), 1);
  EXPECT_FALSE(file_exists(file("export-cancelled.422")));
}

// A 1920 x 1080 picture cut into 2 x 2 has the size of one 1920 x 1080
// picture: the dialog says so under the fields while that matrix is chosen,
// and the save prints the same hint on the console.
TEST_F(SaveDialog, SaysWhileTheMatrixIsChosenThatTheFileWouldLoadAsAnotherGeometry) {
  const unsigned long w = s().open("read-back-hint");
  ASSERT_NE(w, 0u);
  const Rect opened = x().geometry(w);
  drawn(w, opened);
  // The guess of the drawable's size: one picture, read back as written.
  EXPECT_TRUE(hint_comes_to(w, false)) << "a hint for 1 x 1";
  // The hint comes with 2 x 1 already, and the dialog keeps its size.
  set_entry(w, kAcrossEntry, 2);
  EXPECT_TRUE(hint_comes_to(w, true)) << "no hint for 2 x 1";
  EXPECT_TRUE(same_size(w, opened)) << "with the hint for 2 x 1";
  set_entry(w, kDownEntry, 2);
  EXPECT_TRUE(hint_comes_to(w, true)) << "no hint for 2 x 2";
  EXPECT_TRUE(same_size(w, opened)) << "with the hint for 2 x 2";
  shoot(w, "save-dialog-read-back");
  // 1 x 2 sub-images of 1920 x 540 are stored row after row like the whole
  // picture: read back as written.
  set_entry(w, kAcrossEntry, 1);
  EXPECT_TRUE(hint_comes_to(w, false)) << "a hint for 1 x 2";
  EXPECT_TRUE(same_size(w, opened)) << "without the hint again";
  set_entry(w, kAcrossEntry, 2);
  ASSERT_TRUE(x().keys(w, kConfirm));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("read-back-hint");
  ASSERT_TRUE(r.ok) << r.describe();
  // An interactive save says it in the dialog's words.
  EXPECT_TRUE(r.printed("'" + file("full-hd.422") +
                        "' will load as one picture of 1920 \u00d7 1080, the geometry its "
                        "4,147,200 bytes are guessed as; to load it as written, open it with "
                        "width 960, height 540, 2 \u00d7 2 sub-images, UYVY"))
      << r.describe();
}

// A picture loaded as one UYVY picture opens on that after a 2 x 2 YUYV
// export, and OK writes the file back as it was loaded. The line above the
// fields says what is written, marked while that is not the loaded layout.
TEST_F(SaveDialog, ALoadedPictureOpensOnItsOwnLayoutAndMarksAnother) {
  const unsigned long w = s().open("loaded-opens-on-its-own-layout");
  ASSERT_NE(w, 0u);
  {
    const Rect line = line_above_fields(w);
    ASSERT_FALSE(line.empty());
    const Rect icon{line.x, line.y, 36, line.height};
    const Picture as_loaded = drawn(w, icon);
    const int dialog_height = x().geometry(w).height;
    set_entry(w, kAcrossEntry, 2);
    EXPECT_TRUE(comes_to(w, icon, as_loaded, false)) << "another matrix is not marked";
    const Picture two = drawn(w, icon);
    shoot(w, "save-dialog-loaded");
    set_entry(w, kDownEntry, 2);
    EXPECT_TRUE(same_pixels(two, drawn(w, icon))) << "the mark changed with the text";
    set_entry(w, kAcrossEntry, 1);
    set_entry(w, kDownEntry, 1);
    EXPECT_TRUE(comes_to(w, icon, as_loaded, true)) << "the loaded layout is marked";
    EXPECT_EQ(x().geometry(w).height, dialog_height) << "the dialog changed its size";
  }
  ASSERT_TRUE(x().keys(w, kConfirm));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("loaded-opens-on-its-own-layout");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  const Picture loaded =
      decode_expected(encode_expected(loaded_source(), kLoadedFormat), kLoadedFormat);
  EXPECT_TRUE(same_bytes(encode_expected(loaded, kLoadedFormat), read_file(file("loaded.422"))));
}

}  // namespace
