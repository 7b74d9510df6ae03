/*
 * Runs a private Xvfb and lets the tests find, drive and capture the windows on it. Work takes two
 * routes: xdotool and import run as child processes through run_command, while questions about
 * windows and client messages go over the session's own Xlib connection. The constructor learns
 * the display number from Xvfb before it opens that connection, and both routes then use that
 * display. Waits poll against a deadline on the steady clock and report a timeout through their
 * result.
 */
#include "harness/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "harness/gimp_batch.h"

using namespace rawyuv;
using namespace rawyuv::gimp2;

extern char **environ;

namespace rawyuv_test {

namespace {

using Clock = std::chrono::steady_clock;

Display *dpy(void *x) { return static_cast<Display *>(x); }

// Windows vanish while the tests look at them (a dialog ends); Xlib's
// default handler would end the test process for that.
int ignore_x_errors(Display *, XErrorEvent *) { return 0; }

// Makes a title stand for itself in the pattern that find() hands to xdotool: "a (b)" becomes "a
// \(b\)". Unquoted, the parentheses would form a group and the title would not match.
std::string regex_quote(const std::string &text) {
  std::string out;
  for (const char c : text) {
    if (std::strchr(".[]()*+?^$|\\{}", c) != nullptr)
      out += '\\';
    out += c;
  }
  return out;
}

// Starts argv[0], looked up on PATH, with out_fd as its standard output, or /dev/null when out_fd
// is negative. An inherited DISPLAY is dropped, so an empty `display` leaves the child without
// one. A failed fork gives -1; a program that cannot be run shows only later, as exit status 127.
pid_t spawn(const std::vector<std::string> &argv, const std::string &display, int out_fd) {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0)
      env.push_back(*e);
  if (!display.empty())
    env.push_back("DISPLAY=" + display);
  // Built before fork: in the child of a process with threads, only async-signal-safe calls are
  // allowed until exec, which rules out allocating. The pointers lead into argv and env, so
  // neither may change from here on.
  std::vector<char *> args, envp;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own lets end_process reach the child's helpers too, through the
    // negative pid.
    setpgid(0, 0);
    // Ends with the test process, even when that is killed (a ctest
    // timeout) and no destructor runs: no Xvfb is left behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

void end_process(pid_t pid) {
  // The group signal misses a child that has not yet got to setpgid; the second one goes to the
  // child itself.
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  int status = 0;
  // 100 tries, 20 ms apart, leave about 2 s for an orderly end. A nonzero result means the child
  // is reaped or there is none to wait for.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) != 0)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait may block; without it the child would stay behind as a
  // zombie.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// A binary P6 picture with maxval 255 from memory; width 0 when it is not.
Picture parse_ppm(const std::string &data) {
  Picture picture;
  std::istringstream in(data);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
    return picture;
  // Exactly one whitespace byte parts maxval from the pixels; skipping more could swallow pixel
  // bytes that look like spaces. For "P6\n2 1\n255\n" the offset is 11 and 2 x 1 x 3 = 6 bytes
  // must follow; a shorter picture counts as none.
  in.get();
  const size_t offset = static_cast<size_t>(in.tellg());
  const size_t bytes = size_t(width) * height * 3;
  if (data.size() < offset + bytes)
    return picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(data.begin() + offset, data.begin() + offset + bytes);
  return picture;
}

// ImageMagick's form, size before position: x 10, y 20, width 300, height 200 gives
// "300x200+10+20".
std::string crop_geometry(const Rect &area) {
  return std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
         std::to_string(area.x) + "+" + std::to_string(area.y);
}

}  // namespace

// Lists what is not found on PATH, such as "Xvfb, import"; empty when nothing is missing.
std::string missing_x_tools() {
  std::string missing;
  for (const char *program : {"Xvfb", "xdotool", "import"})
    if (!on_path(program))
      missing += std::string(missing.empty() ? "" : ", ") + program;
  return missing;
}

// Collects standard output to its end, then reaps the child and gives its exit code, or -1 when a
// signal ended it. Reading comes first because a child with more output than the pipe holds would
// block until someone reads. A timeout while reading ends the child and returns the output so far.
CommandResult run_command(const std::vector<std::string> &argv, const std::string &display,
                          int timeout_ms) {
  CommandResult result;
  int fds[2];
  if (pipe(fds) != 0)
    return result;
  const pid_t pid = spawn(argv, display, fds[1]);
  // While the parent held this write end, read would not report end of file after the child's
  // exit.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return result;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[65536];
  bool timed_out = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR)
      continue;
    // A poll that ran out of time goes back to the deadline check above, which leaves the loop.
    if (ready <= 0)
      continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0)
      break;
    result.out.append(buffer, size_t(n));
  }
  close(fds[0]);
  if (timed_out) {
    end_process(pid);
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {

// Reads the display number that Xvfb -displayfd writes once it accepts
// connections; -1 when it does not within the deadline or ends first.
int read_display_number(int fd, pid_t xvfb, Clock::time_point deadline) {
  std::string text;
  // The newline shows that the number is complete: a first read could bring just the "1" of
  // "12\n".
  while (text.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return -1;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return -1;
    char buffer[32];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
      return -1;  // Xvfb ended (it could not start) without a number
    text.append(buffer, size_t(n));
  }
  int status = 0;
  // Xvfb may have ended after writing its number; WNOHANG gives 0 while it still runs.
  if (waitpid(xvfb, &status, WNOHANG) == xvfb)
    return -1;
  char *end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  // Without digits strtol leaves `end` at the start, so a bare newline gives -1 and not display 0.
  return end != text.c_str() && number >= 0 && number < 65536 ? int(number) : -1;
}

}  // namespace

// Leaves either a running Xvfb with an open connection, or problem_ set and x_ null.
XSession::XSession() {
  XSetErrorHandler(ignore_x_errors);
  // Xvfb takes the first display number free on this machine and writes it
  // to its standard output when ready (-displayfd 1), so that runs side by
  // side and other X servers never share a display.
  int fds[2];
  if (pipe(fds) != 0) {
    problem_ = "pipe failed: " + std::string(std::strerror(errno));
    return;
  }
  const pid_t pid = spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten",
                           "tcp", "-noreset"},
                          "", fds[1]);
  close(fds[1]);
  const int number =
      pid < 0 ? -1 : read_display_number(fds[0], pid, Clock::now() + std::chrono::seconds(15));
  // Kept open while Xvfb runs: a write to a pipe without reader would end it.
  xvfb_out_fd_ = fds[0];
  if (number >= 0) {
    const std::string display = ":" + std::to_string(number);
    if (Display *d = XOpenDisplay(display.c_str())) {
      x_ = d;
      display_ = display;
      // Recorded only on success: the failure path below ends the process itself, and the
      // destructor must not signal that pid again.
      xvfb_pid_ = pid;
      return;
    }
  }
  if (pid > 0)
    end_process(pid);
  problem_ = "could not start Xvfb (Xvfb -displayfd gave no display it accepts connections on)";
}

// The connection closes while the server still runs, since Xlib treats a lost server as fatal and
// exits the process. The pipe's read end goes last, after Xvfb has stopped writing.
XSession::~XSession() {
  if (x_ != nullptr)
    XCloseDisplay(dpy(x_));
  if (xvfb_pid_ > 0)
    end_process(xvfb_pid_);
  if (xvfb_out_fd_ >= 0)
    close(xvfb_out_fd_);
}

// The anchors ask for the whole title, so "Load" does not find "Load Image". No match gives an
// empty list.
std::vector<unsigned long> XSession::find(const std::string &title) {
  std::vector<unsigned long> windows;
  const CommandResult r = run_command(
      {"xdotool", "search", "--onlyvisible", "--name", "^" + regex_quote(title) + "$"}, display_);
  std::istringstream lines(r.out);
  for (unsigned long id; lines >> id;)
    windows.push_back(id);
  return windows;
}

// Looks at least once, even with a timeout of 0, and gives 0, which is no window's id, when
// nothing shows.
unsigned long XSession::wait_window(const std::string &title, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    const std::vector<unsigned long> windows = find(title);
    if (!windows.empty())
      return windows.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return 0;
}

// Also false for a destroyed window: the query then returns 0, and ignore_x_errors keeps the X
// error from ending the process.
bool XSession::viewable(unsigned long window) {
  XWindowAttributes attributes;
  return x_ != nullptr && XGetWindowAttributes(dpy(x_), window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Sends the window a _NET_WM_PING and waits for its program to return it through the root window.
// The answer shows that the program's event loop has got as far as the ping, which is more than
// the X server alone could tell.
bool XSession::round_trip(unsigned long window, int timeout_ms) {
  if (x_ == nullptr)
    return false;
  Display *d = dpy(x_);
  const Window root = DefaultRootWindow(d);
  if (!root_watched_) {
    // GDK sends its answers to the root window for SubstructureNotify.
    XSelectInput(d, root, SubstructureNotifyMask);
    root_watched_ = true;
  }
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  // A fresh number for each ping, so that a late answer to one that timed out is not taken for
  // this one.
  const long stamp = ++pings_;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = long(window);
  if (XSendEvent(d, window, False, NoEventMask, &event) == 0)
    return false;
  XFlush(d);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    // Empties the queue, dropping other events such as the root window's notices of windows that
    // come and go.
    while (XPending(d) > 0) {
      XEvent answer;
      XNextEvent(d, &answer);
      if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
          answer.xclient.data.l[0] == long(ping) && answer.xclient.data.l[1] == stamp)
        return true;
    }
    // Sleeps until the server sends something, but at most 20 ms, so that the deadline is checked
    // even in silence.
    pollfd connection{ConnectionNumber(d), POLLIN, 0};
    poll(&connection, 1, 20);
  }
  return false;
}

// Gone means no longer viewable: a window that is merely hidden counts like a destroyed one.
bool XSession::wait_gone(unsigned long window, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (viewable(window)) {
    if (Clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

Rect XSession::geometry(unsigned long window) {
  Rect rect;
  XWindowAttributes attributes;
  if (x_ == nullptr || XGetWindowAttributes(dpy(x_), window, &attributes) == 0)
    return rect;
  // The attributes give a position relative to the parent window; translating the window's own 0,
  // 0 to the root gives the screen position that grab() needs.
  Window child;
  XTranslateCoordinates(dpy(x_), window, DefaultRootWindow(dpy(x_)), 0, 0, &rect.x, &rect.y,
                        &child);
  rect.width = attributes.width;
  rect.height = attributes.height;
  return rect;
}

// Takes direct children only, and only viewable ones, in screen coordinates.
std::vector<Rect> XSession::children_by_area(unsigned long window) {
  std::vector<Rect> rects;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (x_ == nullptr || XQueryTree(dpy(x_), window, &root, &parent, &children, &count) == 0)
    return rects;
  for (unsigned int i = 0; i < count; ++i)
    if (viewable(children[i]))
      rects.push_back(geometry(children[i]));
  if (children != nullptr)
    XFree(children);
  // Largest first, as DialogSession::preview_area takes the front one; equal areas keep the
  // server's order.
  std::stable_sort(rects.begin(), rects.end(), [](const Rect &a, const Rect &b) {
    return a.width * a.height > b.width * b.height;
  });
  return rects;
}

// Searches a capture of the window, row by row from the top left, for the first long horizontal
// run of the exact border colour, and takes it for a frame's top edge. The result is the inside of
// that frame in screen coordinates.
Rect XSession::first_framed_area(unsigned long window, const uint8_t border[3]) {
  const Rect dialog = geometry(window);
  const Picture shot = grab(dialog);
  const auto is_border = [&](int x, int y) {
    const uint8_t *p = shot.at(x, y);
    return p[0] == border[0] && p[1] == border[1] && p[2] == border[2];
  };
  // Shorter runs, such as bits of text or small widgets in the same colour, are passed over.
  constexpr int kLeast = 40;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x + kLeast <= shot.width; ++x) {
      if (!is_border(x, y))
        continue;
      int right = x;
      while (right + 1 < shot.width && is_border(right + 1, y))
        ++right;
      if (right - x + 1 < kLeast) {
        // Continues behind the short run rather than testing its pixels again.
        x = right;
        continue;
      }
      // Follows the left edge down from the corner; the right and bottom edges are not checked.
      int bottom = y;
      while (bottom + 1 < shot.height && is_border(x, bottom + 1))
        ++bottom;
      // Fewer than four rows make a line, not a frame. The search stops here and does not try
      // further down.
      if (bottom - y < 3)
        return Rect{};
      // Leaves out the one-pixel border on each side: with x 10 to 109 and y 20 to 79, the inside
      // starts at 11, 21 and measures 98 x 58.
      return Rect{dialog.x + x + 1, dialog.y + y + 1, right - x - 1, bottom - y - 1};
    }
  }
  return Rect{};
}

// With --sync xdotool returns only after the focus has changed, so keys sent next do not reach the
// window that had it before.
bool XSession::focus(unsigned long window) {
  return run_command({"xdotool", "windowfocus", "--sync", std::to_string(window)}, display_)
             .status == 0;
}

// The key command names no window and goes to whichever has the focus, hence the focus call first.
// The entries are xdotool key names, such as "ctrl+a", pressed in order.
bool XSession::keys(unsigned long window, const std::vector<std::string> &keys) {
  if (!focus(window))
    return false;
  std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return run_command(argv, display_).status == 0;
}

bool XSession::type(unsigned long window, const std::string &text) {
  return focus(window) &&
         run_command({"xdotool", "type", "--delay", "30", text}, display_).status == 0;
}

// The request alone proves nothing, as the program may hold to a minimum size; true only once the
// server reports exactly this size, within 5 s.
bool XSession::resize(unsigned long window, int width, int height) {
  if (run_command({"xdotool", "windowsize", std::to_string(window), std::to_string(width),
                   std::to_string(height)},
                  display_)
          .status != 0)
    return false;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  do {
    const Rect now = geometry(window);
    if (now.width == width && now.height == height)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return false;
}

// Asks as a window manager's close button does, so the program can run its own closing code. True
// means that the event was sent, not that the window closed; wait_gone() tells that.
bool XSession::request_close(unsigned long window) {
  if (x_ == nullptr)
    return false;
  Display *d = dpy(x_);
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(d, window, False, NoEventMask, &event);
  // Waits until the server has handled the request, so the message is not left in Xlib's output
  // buffer.
  XSync(d, False);
  return sent != 0;
}

// Crops the root window, so anything that covers the area is captured too. The 8-bit depth gives
// the maxval of 255 that parse_ppm insists on; a failed capture gives an empty picture.
Picture XSession::grab(const Rect &area) {
  if (area.empty())
    return Picture{};
  const CommandResult r = run_command({"import", "-window", "root", "-depth", "8", "-crop",
                                       crop_geometry(area), "+repage", "ppm:-"},
                                      display_);
  return r.status == 0 ? parse_ppm(r.out) : Picture{};
}

bool XSession::save_png(const Rect &area, const std::string &path) {
  // Without the date chunks the same screen gives the same file.
  return !area.empty() && run_command({"import", "-window", "root", "-crop", crop_geometry(area),
                                       "+repage", "-define", "png:exclude-chunks=date,time",
                                       "png:" + path},
                                      display_)
                                  .status == 0;
}

}  // namespace rawyuv_test
