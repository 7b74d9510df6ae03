// A private X display for the dialog tests and the means to act on it the
// way a user does: Xvfb on a display it finds free, xdotool for finding
// windows by title and for keys, Xlib for window geometry and the close
// request a window manager would send, ImageMagick's import for screen
// pictures. There is no window manager: a dialog sits at the top left of
// the screen, without a frame.
#pragma once

#include <string>
#include <vector>

#include "harness/raw_yuv_expect.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace rawyuv_test {

// The programs the dialog tests drive; empty when all are on PATH, else
// the names of those missing.
std::string missing_x_tools();

struct CommandResult {
  int status = -1;  // exit status, -1 when it did not end by itself
  std::string out;  // standard output
};

// Runs argv (searched on PATH) with DISPLAY set, waits at most timeout_ms;
// a command that runs longer is killed.
CommandResult run_command(const std::vector<std::string> &argv, const std::string &display,
                          int timeout_ms = 10000);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
  bool empty() const { return width <= 0 || height <= 0; }
};

class XSession {
 public:
  // Starts Xvfb on a display number it finds free (Xvfb -displayfd) and
  // connects to it. A failure is kept in problem().
  XSession();
  ~XSession();  // closes the connection and ends the Xvfb it started
  XSession(const XSession &) = delete;
  XSession &operator=(const XSession &) = delete;

  const std::string &problem() const { return problem_; }
  const std::string &display() const { return display_; }  // e.g. ":1"

  // The visible top-level windows whose title is exactly `title`.
  std::vector<unsigned long> find(const std::string &title);
  // Polls until such a window shows, at most timeout_ms; 0 when none did.
  unsigned long wait_window(const std::string &title, int timeout_ms);
  // Polls until the window is gone or unmapped, at most timeout_ms.
  bool wait_gone(unsigned long window, int timeout_ms);
  bool viewable(unsigned long window);

  Rect geometry(unsigned long window);
  // The direct child windows (GDK_NATIVE_WINDOWS gives each windowed
  // widget one), on the screen; the largest first.
  std::vector<Rect> children_by_area(unsigned long window);

  // The inside of the first frame drawn in the window: the topmost run of
  // at least 40 pixels of the colour `border` (left to right) and the
  // column of that colour down from its left end give the frame's top and
  // left edges. Empty when there is none.
  Rect first_framed_area(unsigned long window, const uint8_t border[3]);

  // Waits until the program of `window` has read every X event sent to it
  // before: a _NET_WM_PING, which GDK answers as it reads its events, and
  // its answer, at most timeout_ms. The program's main loop has then run
  // since those events came; a second round trip after that one returns
  // only once that iteration of its main loop is over.
  bool round_trip(unsigned long window, int timeout_ms = 10000);

  // Gives the window the keyboard focus and sends keys in xdotool's
  // notation ("alt+w", "Tab", "ctrl+a"), one after another.
  bool keys(unsigned long window, const std::vector<std::string> &keys);
  bool type(unsigned long window, const std::string &text);
  // Resizes the window, as a user would with a window manager; polls
  // until the window has the new size, at most 5 s.
  bool resize(unsigned long window, int width, int height);
  // What a window manager sends when the user closes the window.
  bool request_close(unsigned long window);

  // The screen's pixels in `area`.
  Picture grab(const Rect &area);
  bool save_png(const Rect &area, const std::string &path);

 private:
  bool focus(unsigned long window);

  std::string display_;
  std::string problem_;
  int xvfb_pid_ = -1;
  int xvfb_out_fd_ = -1;  // where Xvfb wrote its display number
  void *x_ = nullptr;  // Display*, kept out of this header
  long pings_ = 0;
  bool root_watched_ = false;
};

}  // namespace rawyuv_test
