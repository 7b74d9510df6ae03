// The save dialog in a real GIMP on a private X display: OK stores the
// byte order and the matrix chosen in it, which a following save with the
// last values writes; Cancel and closing the window write and store
// nothing.
//
// All cases run in ONE start of GIMP, one after another (see
// harness/dialog_session.h); each TEST drives the dialog of its case and
// then checks what the case reported and wrote.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/dialog_session.h"
#include "harness/dialog_test.h"
#include "harness/host.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"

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

std::string save_case(DialogSession &s, const char *mode, const std::string &out) {
  return std::string("(rawyuv-dialog-save ") + mode + " " + q(s.batch().file("in.ppm")) + " " +
         q(s.batch().file(out)) + ")";
}

void add_cases(DialogSession &s) {
  write_ppm(s.batch().file("in.ppm"), picture());
  s.add_dialog_case("cancel-nothing-stored", SAVE_TITLE,
                    save_case(s, "RUN-INTERACTIVE", "cancel.422"));
  // With nothing stored, a save with the last values asks as an
  // interactive one does.
  s.add_dialog_case("last-values-nothing-stored", SAVE_TITLE,
                    save_case(s, kAskingMode, "ok.422"));
  s.add_case("last-values-after-ok", save_case(s, "RUN-WITH-LAST-VALS", "last1.422"));
  s.add_dialog_case("cancel-after-changes", SAVE_TITLE,
                    save_case(s, "RUN-INTERACTIVE", "cancel2.422"));
  s.add_dialog_case("close-after-changes", SAVE_TITLE,
                    save_case(s, "RUN-INTERACTIVE", "close.422"));
  s.add_dialog_case("ok-untouched", SAVE_TITLE, save_case(s, "RUN-INTERACTIVE", "untouched.422"));
  s.add_dialog_case("ok-changes", SAVE_TITLE, save_case(s, "RUN-INTERACTIVE", "changed.422"));
  s.add_case("last-values-after-changes", save_case(s, "RUN-WITH-LAST-VALS", "last2.422"));
}

constexpr char kSaveDialogLabel[] = "save-dialog";

class SaveDialog : public DialogTest<kSaveDialogLabel, add_cases> {
 protected:
  std::string file(const std::string &name) { return s().batch().file(name); }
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

TEST_F(SaveDialog, LastValuesWithNothingStoredAsksAndOkStoresTheChoices) {
  const unsigned long w = s().open("last-values-nothing-stored");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, {"alt+t", "Down"}));  // UYVY -> YUYV
  set_entry(w, kAcrossEntry, 2);
  set_entry(w, kDownEntry, 4);
  const std::string shots = env_or("RAWYUV_SHOTS_DIR", "");
  if (!shots.empty()) {
    ASSERT_TRUE(x().keys(w, {"alt+t"}));  // the focus where the dialog opened
    EXPECT_TRUE(x().save_png(x().geometry(w), shots + "/save-dialog.png"));
  }
  ASSERT_TRUE(x().keys(w, kConfirm));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("last-values-nothing-stored");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  EXPECT_EQ(r.fact("stored"), stored_text(kChosen, SAVE));
  EXPECT_TRUE(same_bytes(chosen_bytes(), read_file(file("ok.422"))));
}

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

// The dialog opens on the stored byte order and matrix: OK without a
// change writes them again.
TEST_F(SaveDialog, OkWithoutChangesWritesTheStoredValues) {
  const unsigned long w = s().open("ok-untouched");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, kConfirm));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("ok-untouched");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("outcome"), "saved");
  EXPECT_EQ(r.fact("stored"), stored_text(kChosen, SAVE));
  EXPECT_TRUE(same_bytes(chosen_bytes(), read_file(file("untouched.422"))));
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

}  // namespace
