// One GIMP on a private X display for all the dialog cases of a test
// binary. The cases run one after another in a single Script-Fu batch that
// GIMP starts at once and that waits inside each interactive call until
// its dialog ends; the tests, meanwhile, find each dialog by its title and
// act on it, then read what the case reported.
//
// Tests drive the cases in the order in which they were added. A dialog
// that no test drives (a filtered run) or that a failed test left open is
// closed with Escape before a later case is opened, so that one failure
// does not stall the rest.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/gimp_batch.h"
#include "harness/host.h"
#include "harness/x_session.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace rawyuv_test {

constexpr const char LOAD_TITLE[] = "Load Image from Raw YUV422 Data";
// GIMP 3 titles an export procedure's dialog after the format's name.
inline const char *const SAVE_TITLE =
    PerHost<const char *>("Raw YUV-422 Image Save", "Export Image as Raw YUV-422").here();

class DialogSession {
 public:
  explicit DialogSession(const std::string &label);
  ~DialogSession();  // closes what is still open, ends GIMP, then Xvfb

  GimpBatch &batch() { return *batch_; }
  XSession &x() { return *x_; }

  // A case whose call shows the dialog `title`, one that shows the dialogs
  // `titles` one after another (open() waits for the first), and one that
  // shows none.
  void add_dialog_case(const std::string &name, const std::string &title,
                       const std::string &body);
  void add_dialog_case(const std::string &name, const std::vector<std::string> &titles,
                       const std::string &body);
  void add_case(const std::string &name, const std::string &body);

  // Runs the cases in GIMP with its user interface rather than the console
  // GIMP (call before adding cases): what only the interface does, such as
  // the dialogs' Help, which then opens pages with the web browser (GIO's
  // default application for the page). A first case sends the messages
  // the cases report through to the console, where the interface would
  // show them in a window.
  void use_gimp_gui();

  // Starts GIMP over the cases; false with problem() set when it cannot.
  bool start();
  std::string problem() const;

  // Waits until case `name` runs and its dialog shows, at most timeout_ms;
  // 0 (with a test failure) when it does not.
  unsigned long open(const std::string &name, int timeout_ms = 60000);
  // The load dialog's live preview area on the screen: GTK 2 gives it an
  // X window of its own (the dialog's largest child window), GTK 3 draws
  // it inside the dialog's first frame. Empty when it cannot be found.
  Rect preview_area(unsigned long window);

  // Waits until `window` is gone, at most timeout_ms; a test failure when
  // it stays.
  bool wait_closed(unsigned long window, int timeout_ms = 10000);
  // Waits until case `name` has reported and gives its outcome.
  const CaseOutcome &outcome(const std::string &name, int timeout_ms = 60000);

 private:
  struct Case {
    std::string name;
    std::vector<std::string> titles;  // empty: no dialog
  };
  // Presses Escape in every dialog of the case that shows now.
  void escape_dialogs(const Case &c);
  // Closes the dialog of an earlier case that is still open.
  void close_leftover(const Case &c);
  bool wait_for(const std::function<bool()> &done, int timeout_ms);

  std::unique_ptr<XSession> x_;      // destroyed last: Xvfb outlives GIMP
  std::unique_ptr<GimpBatch> batch_;
  std::vector<Case> cases_;
  std::string problem_;
  bool gui_ = false;
};

// The session of a test binary: made, filled by `add_cases` and started
// the first time it is asked for. Call it from SetUpTestSuite.
DialogSession &shared_dialog_session(const std::string &label,
                                     const std::function<void(DialogSession &)> &add_cases);

// Ends the shared session early (from TearDownTestSuite), so that GIMP and
// Xvfb do not outlive the tests even when the process is cut short.
void end_shared_dialog_session();

}  // namespace rawyuv_test
