#include "harness/dialog_session.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

using namespace rawyuv;
using namespace rawyuv::gimp2;

namespace rawyuv_test {

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<DialogSession> &shared_slot() {
  static std::unique_ptr<DialogSession> session;
  return session;
}

}  // namespace

DialogSession::DialogSession(const std::string &label)
    : x_(std::make_unique<XSession>()), batch_(std::make_unique<GimpBatch>(label)) {
  if (!x_->problem().empty())
    problem_ = x_->problem();
}

DialogSession::~DialogSession() {
  if (batch_->running()) {
    // Close whatever dialog is still up until the script has ended.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (batch_->running() && Clock::now() < deadline) {
      batch_->poll();
      for (const Case &c : cases_)
        if (!batch_->ended(c.name))
          escape_dialogs(c);
      if (batch_->ended(cases_.empty() ? "" : cases_.back().name))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    batch_->finish(10);
  }
  batch_.reset();  // kills GIMP if it still runs
  x_.reset();
}

void DialogSession::add_dialog_case(const std::string &name, const std::string &title,
                                    const std::string &body) {
  add_dialog_case(name, std::vector<std::string>{title}, body);
}

void DialogSession::add_dialog_case(const std::string &name,
                                    const std::vector<std::string> &titles,
                                    const std::string &body) {
  batch_->add_case(name, body);
  cases_.push_back({name, titles});
}

void DialogSession::add_case(const std::string &name, const std::string &body) {
  batch_->add_case(name, body);
  cases_.push_back({name, {}});
}

void DialogSession::use_gimp_gui() {
  gui_ = true;
  add_case("messages-to-console", "(gimp-message-set-handler CONSOLE)\n  (list)");
}

void DialogSession::escape_dialogs(const Case &c) {
  for (const std::string &title : c.titles)
    for (const unsigned long w : x_->find(title)) {
      x_->keys(w, {"Escape"});
      x_->wait_gone(w, 5000);
    }
}

bool DialogSession::start() {
  if (!problem_.empty())
    return false;
  batch_->set_env("DISPLAY", x_->display());
  // GTK 2: each windowed widget gets an X window of its own, so that the
  // tests find the preview area by its window. (GTK 3 has no such switch.)
  if (batch_->host() == Host::GIMP2)
    batch_->set_env("GDK_NATIVE_WINDOWS", "1");
  // English labels, for the mnemonics the tests press.
  batch_->set_env("LANGUAGE", "en");
  batch_->set_env("LC_ALL", "C.UTF-8");
  // A known default for the processors entry. With the interface: help
  // through the web browser (GIMP's own help browser is no part of these
  // GIMPs), and no welcome dialog of GIMP 3.
  std::string gimprc = "(num-processors 4)\n";
  if (gui_) {
    batch_->use_gui();
    gimprc += "(help-browser web-browser)\n";
    if (batch_->host() == Host::GIMP3)
      gimprc += "(show-welcome-dialog no)\n";
  }
  batch_->write_profile_file("gimprc", gimprc);
  if (!batch_->start()) {
    problem_ = batch_->failure_summary();
    return false;
  }
  return true;
}

std::string DialogSession::problem() const { return problem_; }

bool DialogSession::wait_for(const std::function<bool()> &done, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    batch_->poll();
    if (done())
      return true;
    if (!batch_->running() || Clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

void DialogSession::close_leftover(const Case &c) {
  // The case has not reported yet: it may still be waiting for its turn,
  // show its dialog, or end without one.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (batch_->running() && !batch_->ended(c.name) && Clock::now() < deadline) {
    batch_->poll();
    if (batch_->begun(c.name))
      escape_dialogs(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

unsigned long DialogSession::open(const std::string &name, int timeout_ms) {
  if (!problem_.empty()) {
    ADD_FAILURE() << problem_;
    return 0;
  }
  const Case *wanted = nullptr;
  for (const Case &c : cases_) {
    if (c.name == name) {
      wanted = &c;
      break;
    }
    batch_->poll();
    if (!c.titles.empty() && !batch_->ended(c.name))
      close_leftover(c);
  }
  if (wanted == nullptr || wanted->titles.empty()) {
    ADD_FAILURE() << "no dialog case " << name;
    return 0;
  }
  if (!wait_for([&] { return batch_->begun(name); }, timeout_ms)) {
    ADD_FAILURE() << "case " << name << " did not begin\n" << batch_->failure_summary();
    return 0;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    for (const unsigned long w : x_->find(wanted->titles.front()))
      return w;
    batch_->poll();
    if (batch_->ended(name) || !batch_->running())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ADD_FAILURE() << "the dialog \"" << wanted->titles.front() << "\" of case " << name
                << " did not show\n"
                << batch_->failure_summary();
  return 0;
}

Rect DialogSession::preview_area(unsigned long window) {
  if (batch_->host() == Host::GIMP2) {
    const std::vector<Rect> children = x_->children_by_area(window);
    return children.empty() ? Rect{} : children.front();
  }
  // GTK 3's default theme, which GIMP 3 falls back to here, draws a frame's
  // border in this grey, one pixel wide; the preview fills the first frame.
  static const uint8_t kFrameBorder[3] = {0xCD, 0xC7, 0xC2};
  return x_->first_framed_area(window, kFrameBorder);
}

bool DialogSession::wait_closed(unsigned long window, int timeout_ms) {
  if (x_->wait_gone(window, timeout_ms))
    return true;
  ADD_FAILURE() << "the dialog stayed open";
  return false;
}

const CaseOutcome &DialogSession::outcome(const std::string &name, int timeout_ms) {
  if (!wait_for([&] { return batch_->ended(name); }, timeout_ms)) {
    // A dialog the test could not end would hold up every later case.
    for (const Case &c : cases_)
      if (c.name == name && !c.titles.empty())
        close_leftover(c);
  }
  return batch_->result(name);
}

DialogSession &shared_dialog_session(const std::string &label,
                                     const std::function<void(DialogSession &)> &add_cases) {
  std::unique_ptr<DialogSession> &session = shared_slot();
  if (!session) {
    session = std::make_unique<DialogSession>(label);
    if (session->problem().empty()) {
      try {
        add_cases(*session);
        session->start();
      } catch (const std::exception &e) {
        session->batch().set_problem(std::string("cannot make the cases: ") + e.what());
        session->start();
      }
    }
  }
  return *session;
}

void end_shared_dialog_session() { shared_slot().reset(); }

}  // namespace rawyuv_test
