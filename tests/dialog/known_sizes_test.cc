// The load dialog's choice to open files of a known size without it, in a
// real GIMP on a private X display, with several files loaded one after
// another as GIMP's Open does for files selected together: off (also with
// a record kept from before the choice existed), every file asks; on, only
// the file whose size fits no geometry does; the asking file type asks
// whatever the choice; and the choice is kept until the dialog turns it
// off again.
//
// All cases run in ONE start of GIMP, one after another (see
// harness/dialog_session.h), in the order below.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/format/geometry_guess.h"
#include "harness/dialog_session.h"
#include "harness/dialog_test.h"
#include "harness/host.h"
#include "harness/raw_yuv_expect.h"
#include "harness/scheme_calls.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace {

using namespace rawyuv_test;

// Three sizes that give their geometry (one 4:3 picture each) and one
// that fits none.
struct Frame {
  const char *name;
  int width, height;  // 0: no geometry fits
  size_t bytes;
};
const Frame kFrames[] = {
    {"a", 8, 6, 8 * 6 * 2},
    {"b", 16, 12, 16 * 12 * 2},
    {"odd", 0, 0, 4800},
    {"c", 40, 30, 40 * 30 * 2},
};

std::string size_text(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Each file of a known size loaded with its geometry, and the one of no
// known size loaded too (its dialog confirmed, not cancelled).
void expect_every_file_loaded(const CaseOutcome &r) {
  for (const Frame &f : kFrames) {
    if (f.width != 0) {
      EXPECT_EQ(r.fact(f.name), size_text(f.width, f.height)) << f.name;
    }
  }
  EXPECT_NE(r.fact("odd"), "cancel");
}

// The dialog's check box: Alt+K in both GIMPs. Open: Alt+O.
const Keys kToggleKnownSizes = {"alt+k"};
const Keys kOpen = {"alt+o"};

std::string frame_file(DialogSession &s, const Frame &f) {
  return s.batch().file(std::string(f.name) + ".422");
}

// Loads every frame interactively by extension, one after another, and
// reports what each gave and the choice kept afterwards.
std::string load_all(DialogSession &s, const std::string &before = "") {
  std::string bindings, names;
  for (const Frame &f : kFrames) {
    bindings += std::string(bindings.empty() ? "" : "\n         ") + "(" + f.name +
                " (rawyuv-dialog-load-fact " + q(f.name) + " rawyuv-load-call " +
                q(frame_file(s, f)) + "))";
    names += std::string(" ") + f.name;
  }
  return before + "(let* (" + bindings + ")\n    (list" + names +
         " (list \"choice\" (rawyuv-known-sizes-choice))))";
}

// One interactive load of a frame, by extension or as the asking file type.
std::string load_one(DialogSession &s, const Frame &f, const char *load) {
  return std::string("(list (rawyuv-dialog-load-fact \"image\" ") + load + " " +
         q(frame_file(s, f)) + ") (list \"choice\" (rawyuv-known-sizes-choice))" +
         " (list \"stored\" (rawyuv-stored " + q(LOAD) + ")))";
}

const Frame &frame(const std::string &name) {
  for (const Frame &f : kFrames)
    if (name == f.name)
      return f;
  throw std::runtime_error("no frame " + name);
}

std::vector<std::string> dialogs(size_t count) {
  return std::vector<std::string>(count, LOAD_TITLE);
}

void add_cases(DialogSession &s) {
  for (const Frame &f : kFrames) {
    const GeometryGuess guess = guess_geometry(int64_t(f.bytes));
    const bool fits = guess.found() && guess.geometry.width == f.width &&
                      guess.geometry.height == f.height && guess.geometry.across == 1 &&
                      guess.geometry.down == 1;
    if (fits != (f.width != 0) || (f.width == 0 && guess.found()))
      throw std::runtime_error(std::string("frame ") + f.name + ": unexpected guess");
    write_file(frame_file(s, f), random_bytes(f.bytes, 300 + unsigned(f.bytes % 97)));
  }
  // A record kept before the choice existed: 28 bytes, nothing else.
  s.add_dialog_case("off-every-file-asks", dialogs(std::size(kFrames)),
                    load_all(s, store_record(LOAD, record(1, 4, 8, 8, 1, 1, 0)) + "\n  "));
  s.add_dialog_case("turn-on", LOAD_TITLE, load_one(s, frame("a"), "rawyuv-load-call"));
  s.add_dialog_case("on-only-the-odd-file-asks", LOAD_TITLE, load_all(s));
  s.add_dialog_case("asking-file-type", LOAD_TITLE,
                    load_one(s, frame("b"), "rawyuv-asking-load-call"));
  s.add_case("on-kept-after-the-asking-file-type", load_one(s, frame("c"), "rawyuv-load-call"));
  s.add_dialog_case("turn-off", LOAD_TITLE, load_one(s, frame("odd"), "rawyuv-load-call"));
  s.add_dialog_case("off-asks-again", LOAD_TITLE, load_one(s, frame("a"), "rawyuv-load-call"));
}

constexpr char kKnownSizesLabel[] = "known-sizes";

class KnownSizes : public DialogTest<kKnownSizesLabel, add_cases> {
 protected:
  // Confirms the dialog `w` with Open and waits for the next one of its
  // case, if `more`; the next window, or 0.
  unsigned long open_and_next(unsigned long w, bool more) {
    EXPECT_TRUE(x().keys(w, kOpen));
    s().wait_closed(w);
    return more ? x().wait_window(LOAD_TITLE, 20000) : 0;
  }
};

TEST_F(KnownSizes, OffEveryFileOfSeveralAsks) {
  unsigned long w = s().open("off-every-file-asks");
  for (size_t i = 0; i < std::size(kFrames); ++i) {
    ASSERT_NE(w, 0u) << "no dialog for file " << kFrames[i].name;
    w = open_and_next(w, i + 1 < std::size(kFrames));
  }
  const CaseOutcome &r = s().outcome("off-every-file-asks");
  ASSERT_TRUE(r.ok) << r.describe();
  expect_every_file_loaded(r);
  // Open without touching the check box keeps it off.
  EXPECT_EQ(r.fact("choice"), "off");
}

TEST_F(KnownSizes, TheCheckBoxTurnsItOnAndIsKept) {
  const unsigned long w = s().open("turn-on");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, kToggleKnownSizes));
  shoot(w, "load-dialog-known-sizes");
  ASSERT_TRUE(x().keys(w, kOpen));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("turn-on");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("image"), "8x6");
  EXPECT_EQ(r.fact("choice"), "on");
  // GIMP 2.10's record stays the 28 bytes of seven integers; the choice
  // is kept apart from it.
  if (!on_gimp3()) {
    EXPECT_EQ(r.fact("stored"), stored_text(record(1, 4, 8, 6, 1, 1, 0)));
  }
}

// The files of a known size open at once with their geometry; the one
// whose size fits nothing still asks, and is what the one dialog shows.
TEST_F(KnownSizes, OnOnlyTheFileOfNoKnownSizeAsks) {
  const unsigned long w = s().open("on-only-the-odd-file-asks");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, kOpen));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("on-only-the-odd-file-asks");
  ASSERT_TRUE(r.ok) << r.describe();
  expect_every_file_loaded(r);
  EXPECT_EQ(r.fact("choice"), "on");
}

// A wrong guess stays correctable: the asking file type shows the dialog
// for a file of a known size, and leaves the choice as it was.
TEST_F(KnownSizes, TheAskingFileTypeAsksForAFileOfAKnownSize) {
  const unsigned long w = s().open("asking-file-type");
  ASSERT_NE(w, 0u);
  set_entry(w, {"alt+w"}, 32);
  set_entry(w, {"alt+w", "Tab", "Tab"}, 6);
  ASSERT_TRUE(x().keys(w, kOpen));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("asking-file-type");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("image"), "32x6");
  const CaseOutcome &after = s().outcome("on-kept-after-the-asking-file-type");
  ASSERT_TRUE(after.ok) << after.describe();
  EXPECT_EQ(after.fact("image"), "40x30");
  EXPECT_EQ(after.fact("choice"), "on");
}

TEST_F(KnownSizes, TheCheckBoxTurnsItOffAgain) {
  const unsigned long w = s().open("turn-off");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(x().keys(w, kToggleKnownSizes));
  ASSERT_TRUE(x().keys(w, kOpen));
  s().wait_closed(w);
  const CaseOutcome &r = s().outcome("turn-off");
  ASSERT_TRUE(r.ok) << r.describe();
  EXPECT_EQ(r.fact("choice"), "off");

  const unsigned long again = s().open("off-asks-again");
  ASSERT_NE(again, 0u) << "a file of a known size opened without the dialog";
  ASSERT_TRUE(x().keys(again, kOpen));
  s().wait_closed(again);
  const CaseOutcome &last = s().outcome("off-asks-again");
  ASSERT_TRUE(last.ok) << last.describe();
  EXPECT_EQ(last.fact("image"), "8x6");
}

}  // namespace
