// The fixture both dialog test files share: one dialog session (one Xvfb,
// one GIMP) for all tests of a suite, skipped only when the X tools are
// missing, and the way a value is typed into a spin button.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/dialog_session.h"
#include "harness/host.h"
#include "harness/scheme_calls.h"
#include "harness/x_session.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace rawyuv_test {

using Keys = std::vector<std::string>;

// What the cases report as kept for `proc` when it keeps the values of v:
// GIMP 2.10's stored 28-byte record, its bytes comma-separated; GIMP 3's
// settings, "(name value)" each, comma-separated (the export has no
// geometry or processors; there is no "valid"; the load's precision is
// the 8-bit default; the load's choice for files of a known size is off).
inline std::string stored_text(const RawYuvVals &v, const std::string &proc = LOAD) {
  std::string text;
  if (!on_gimp3()) {
    for (const uint8_t b : record_bytes(v))
      text += (text.empty() ? "" : ",") + std::to_string(b);
    return text;
  }
  const auto setting = [&text](const char *name, int32_t value) {
    text += (text.empty() ? "(" : ",(") + std::string(name) + " " + std::to_string(value) + ")";
  };
  if (proc == LOAD) {
    setting("width", v.width);
    setting("height", v.height);
    setting("subimages-x", v.subimages_x);
    setting("subimages-y", v.subimages_y);
    setting("raw-type", v.raw_type);
    setting("num-processors", v.num_processors);
    setting("precision", 0);  // 8-bit, the default; no record holds it
    // The load dialog's aux choice, which these cases leave off.
    text += ",(open-known-sizes no)";
  } else {
    setting("raw-type", v.raw_type);
    setting("subimages-x", v.subimages_x);
    setting("subimages-y", v.subimages_y);
  }
  return text;
}

// True when every pixel has the same colour (an empty strip of a dialog).
inline bool uniform(const Picture &p) {
  for (size_t i = 3; i + 2 < p.rgb.size(); i += 3)
    if (p.rgb[i] != p.rgb[0] || p.rgb[i + 1] != p.rgb[1] || p.rgb[i + 2] != p.rgb[2])
      return false;
  return !p.rgb.empty();
}

// Whether a pixel is drawn on a background: it differs from it by more
// than the grain of a flat GTK surface.
inline bool ink(const uint8_t *pixel, const uint8_t *background) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(int(pixel[k]) - int(background[k])) > 24)
      return true;
  return false;
}

// Runs of rows top to bottom that differ from the picture's background
// (its bottom left pixel), runs closer than `gap` rows merged.
struct Band {
  int top, bottom;  // rows, inclusive
};
inline std::vector<Band> ink_bands(const Picture &p, int gap) {
  std::vector<Band> bands;
  if (p.width == 0 || p.height == 0)
    return bands;
  const uint8_t *bg = p.at(0, p.height - 1);
  for (int y = 0; y < p.height; ++y) {
    bool drawn = false;
    for (int x = 0; x < p.width && !drawn; ++x)
      drawn = ink(p.at(x, y), bg);
    if (!drawn)
      continue;
    if (!bands.empty() && y - bands.back().bottom <= gap)
      bands.back().bottom = y;
    else
      bands.push_back({y, y});
  }
  return bands;
}

// The strip of a dialog between its lowest field and its row of buttons,
// found from the child windows each widget with a window has
// (GDK_NATIVE_WINDOWS): the buttons are those lowest in the dialog, the
// fields the lowest windows above them. Empty when there are none.
inline Rect strip_above_buttons(XSession &x, unsigned long w) {
  const std::vector<Rect> children = x.children_by_area(w);
  int buttons_bottom = 0;
  for (const Rect &c : children)
    buttons_bottom = std::max(buttons_bottom, c.y + c.height);
  int buttons_top = buttons_bottom;
  for (const Rect &c : children)
    if (c.y + c.height == buttons_bottom)
      buttons_top = std::min(buttons_top, c.y);
  int fields_bottom = -1;
  for (const Rect &c : children)
    if (c.width > 1 && c.y + c.height < buttons_top)
      fields_bottom = std::max(fields_bottom, c.y + c.height);
  const Rect dialog = x.geometry(w);
  if (fields_bottom < 0)
    return Rect{};
  return Rect{dialog.x, fields_bottom + 1, dialog.width, buttons_top - fields_bottom - 2};
}

// Label names the session's temporary folder; AddCases makes its cases.
template <const char *Label, void (*AddCases)(DialogSession &)>
class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (missing_x_tools().empty())
      session_ = &shared_dialog_session(Label, AddCases);
  }
  static void TearDownTestSuite() {
    session_ = nullptr;
    end_shared_dialog_session();
  }
  void SetUp() override {
    // make test installs them: without them the dialogs are untested, a failure.
    const std::string missing = missing_x_tools();
    ASSERT_EQ(missing, "") << "the dialog tests need these (scripts/install-deps.sh installs them)";
    ASSERT_NE(session_, nullptr);
    ASSERT_EQ(session_->problem(), "");
  }

  DialogSession &s() { return *session_; }
  XSession &x() { return session_->x(); }

  // Focuses the entry that `entry` leads to, replaces its text with `value`
  // and leaves it with Tab, which commits the value.
  void set_entry(unsigned long w, const Keys &entry, int value) {
    Keys keys = entry;
    keys.push_back("ctrl+a");
    ASSERT_TRUE(x().keys(w, keys));
    ASSERT_TRUE(x().type(w, std::to_string(value)));
    ASSERT_TRUE(x().keys(w, {"Tab"}));
  }

  // Presses the dialog's Reset, which brings back the values the dialog
  // opened with. GIMP 3's Reset opens a popover, drawn inside the dialog,
  // whose first entry ("Reset to Initial Values") does that once it shows.
  void press_reset(unsigned long w) {
    const Rect dialog = x().geometry(w);
    const Picture before = x().grab(dialog);
    ASSERT_TRUE(x().keys(w, {"alt+r"}));
    if (on_gimp3()) {
      ASSERT_TRUE(wait_for_popover(dialog, before)) << "Reset showed no menu";
      ASSERT_TRUE(x().keys(w, {"Return"}));
    }
  }

  // What `area` shows once the dialog has drawn it: not all black, and the
  // same before and after a round trip with the dialog; at most 10 s.
  Picture drawn(unsigned long w, const Rect &area) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Picture now = x().grab(area);
    while (std::chrono::steady_clock::now() < deadline) {
      x().round_trip(w);
      Picture again = x().grab(area);
      const bool black = std::all_of(again.rgb.begin(), again.rgb.end(),
                                     [](uint8_t v) { return v == 0; });
      if (!black && same_pixels(now, again))
        return again;
      now = std::move(again);
    }
    return now;
  }

  // Saves the window, once drawn, as NAME.png into RAWYUV_SHOTS_DIR (the
  // pictures of docs/); nothing without that folder.
  void shoot(unsigned long w, const std::string &name) {
    const std::string shots = env_or("RAWYUV_SHOTS_DIR", "");
    if (shots.empty())
      return;
    const Rect window = x().geometry(w);
    drawn(w, window);
    EXPECT_TRUE(x().save_png(window, shots + "/" + name + ".png"));
  }

  // Polls until a popover shows in `area`: more pixels changed than a
  // pressed button and the mnemonics that Alt shows change; at most 10 s.
  bool wait_for_popover(const Rect &area, const Picture &before) {
    constexpr size_t POPOVER_PIXELS = 6000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      const Picture now = x().grab(area);
      if (now.width == before.width && now.height == before.height) {
        size_t changed = 0;
        for (size_t p = 0; p + 2 < now.rgb.size(); p += 3)
          changed += !std::equal(&now.rgb[p], &now.rgb[p] + 3, &before.rgb[p]);
        if (changed > POPOVER_PIXELS)
          return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  static inline DialogSession *session_ = nullptr;
};

}  // namespace rawyuv_test
