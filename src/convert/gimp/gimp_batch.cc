#include "convert/gimp/gimp_batch.h"

#include <initializer_list>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <vector>

#include "convert/gimp/cleanup_keeper.h"
#include "convert/direct/direct_engine.h"
#include "convert/gimp/gimp_scheme.h"
#include "convert/plan/memory_bound.h"
#include "convert/files/output_opening.h"
#include "convert/run/stop_signals.h"
#include "convert/run/test_hold.h"
#include "convert/gimp/written_whole.h"
#include "gimp_launch/gimp_session.h"
#include "core/load/input_file.h"
#include "core/save/output_file.h"
#include "core/save/save_picture.h"
#include "pictures/picture_reader.h"

namespace rawyuv::convert {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int START_LIMIT_S = 300;
constexpr int QUIT_LIMIT_S = 10;
constexpr int MAX_PROFILE_SLOTS = 512;
constexpr size_t TAIL_LINES = 8;

enum class State { STARTING, IDLE, BUSY, QUITTING, GONE };

struct Worker {
  State state = State::GONE;
  std::unique_ptr<GimpSession> session;  // its kept profile, locked while it runs
  pid_t pid = -1;
  int slot = 0;
  int runs = 0;
  int job_fd = -1, result_fd = -1, console_fd = -1;
  std::string results, console;  // bytes read, not yet a whole line
  std::vector<std::string> tail;  // GIMP's last lines, for a GIMP that does not start
  long job = -1;
  Clock::time_point since;
  std::string script;             // its worker loop
  std::string stopped;            // why this program ended it
  Clock::time_point stopped_at;
};

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string kind_of(const std::string &path) {
  const std::string ext = lower(extension_of(path));
  if (ext == "png") return "png";
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return "jpeg";
  if (ext == "ppm" || ext == "pnm") return "ppm";
  return "other";
}

std::string shell_quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool write_file(const std::string &path, const std::string &text, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// Reads what `fd` has now onto `pending`, then hands each whole line to
// `take` (without its newline); a last unfinished line waits in `pending`.
template <typename Take>
void for_each_line(int fd, std::string &pending, Take take) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) pending.append(buffer, static_cast<size_t>(got));
  size_t newline;
  while ((newline = pending.find('\n')) != std::string::npos) {
    const std::string line = pending.substr(0, newline);
    pending.erase(0, newline + 1);
    take(line);
  }
}

class GimpBatch {
 public:
  GimpBatch(const BatchPlan &plan, const Options &options, const GimpSetup &gimp, BatchProgress &progress)
      : plan_(plan), options_(options), gimp_(gimp), progress_(progress),
        settings_(decode_settings(options, 1)) {}

  void run();

 private:
  bool set_up();
  bool claim_profile(size_t w);
  void start_worker(size_t w);
  void send_job(size_t w);
  std::string weigh_encode_input(long job);
  void stop_worker(size_t w, const std::string &why);
  void worker_ended(size_t w, int status);
  void take_results(size_t w);
  void take_console(size_t w);
  void handle_result(size_t w, const std::string &line);
  void finish(long job, std::string failure);
  std::string place_output(long job);
  std::string failure_reason(long job, std::string text) const;
  void check_clocks();
  void end_all();
  int file_limit(long job) const;
  std::string temp_output(long job) const {
    return scratch_ + "/out-" + std::to_string(job) + "." + extension_of(plan_.jobs[job].output);
  }

  const BatchPlan &plan_;
  const Options &options_;
  const GimpSetup &gimp_;
  BatchProgress &progress_;
  DecodeSettings settings_;
  std::string scratch_, cache_home_, script_, enter_;
  CleanupKeeper keeper_;
  std::vector<Worker> workers_;
  std::vector<int> free_slots_;
  int next_slot_ = 1;
  size_t next_job_ = 0;
  // --encode: the .422 bytes of each input's picture as this program reads
  // it, -1 where it leaves the picture to GIMP.
  std::vector<int64_t> encoded_bytes_;
  bool any_ready_ = false;
  std::string last_start_failure_;
};

bool GimpBatch::set_up() {
  const char *cache = std::getenv("XDG_CACHE_HOME");
  const char *home = std::getenv("HOME");
  cache_home_ = cache && *cache ? cache : home && *home ? std::string(home) + "/.cache" : "";
  if (cache_home_.empty()) {
    std::fputs("yuv422-convert: the kept GIMP profiles need XDG_CACHE_HOME or HOME\n", stderr);
    return false;
  }
  mkdir(cache_home_.c_str(), 0700);
  mkdir((cache_home_ + "/gimp-session").c_str(), 0700);
  cache_home_ = absolute_path(cache_home_);
  // A folder without blanks: GIMP 3's chroot is entered through a command in it.
  const char *tmp = std::getenv("TMPDIR");
  std::string parent = tmp && *tmp ? tmp : "/tmp";
  if (parent.find_first_of(" \t\n") != std::string::npos) parent = "/tmp";
  std::string pattern = parent + "/yuv422-convert.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "yuv422-convert: cannot make a scratch folder in %s: %s\n", parent.c_str(),
                 std::strerror(errno));
    return false;
  }
  scratch_ = absolute_path(pattern);
  if (!keeper_.start(scratch_)) {
    std::fputs("yuv422-convert: cannot start the process that cleans up after a kill\n", stderr);
    return false;
  }
  script_ = gimp_scheme(options_, gimp_.host);
  if (gimp_.in_chroot) {
    // GIMP 3 in the chroot sees the same paths: the scratch folder, the
    // profiles and every input's folder, each bound exactly as named.
    std::vector<std::string> binds = {scratch_, cache_home_ + "/gimp-session"};
    for (const Job &job : plan_.jobs) binds.push_back(folder_of(job.input));
    std::sort(binds.begin(), binds.end());
    binds.erase(std::unique(binds.begin(), binds.end()), binds.end());
    std::string text = "#!/usr/bin/env bash\nexport RAWYUV_CHROOT=" + shell_quoted(gimp_.chroot_dir) +
                       "\nexec " + shell_quoted(gimp_.chroot_script) + " run";
    for (const std::string &b : binds) text += " --bind " + shell_quoted(b);
    text += " -- \"$@\"\n";
    enter_ = scratch_ + "/enter-gimp3";
    if (!write_file(enter_, text, 0700)) return false;
  }
  return true;
}

// A kept profile for worker `w` in the first slot no other run holds, or
// false with last_start_failure_ set.
bool GimpBatch::claim_profile(size_t w) {
  Worker &k = workers_[w];
  GimpSessionSpec spec;
  spec.contents.host = gimp_.host;
  if (!gimp_.plugin_in_gimp) spec.contents.plugins = {gimp_.plugin};
  if (gimp_.in_chroot) spec.host_prefix = {enter_};
  spec.batch = {{true, k.script}};
  for (;;) {
    if (!free_slots_.empty()) {
      k.slot = free_slots_.back();
      free_slots_.pop_back();
    } else if (next_slot_ <= MAX_PROFILE_SLOTS) {
      k.slot = next_slot_++;
    } else {
      last_start_failure_ = "every kept profile (" + cache_home_ + "/gimp-session/yuv422-convert-gimp" +
                            std::to_string(gimp_.host) + "-*) is in use by other runs";
      return false;
    }
    spec.kept_profile = cache_home_ + "/gimp-session/yuv422-convert-gimp" + std::to_string(gimp_.host) + "-" +
                        std::to_string(k.slot);
    k.session = std::make_unique<GimpSession>();
    std::string why;
    const ProfileOutcome outcome = k.session->prepare(spec, &why);
    if (outcome == ProfileOutcome::READY) return true;
    k.session.reset();
    // A slot another run holds stays out of this run's free slots.
    if (outcome == ProfileOutcome::IN_USE) continue;
    free_slots_.push_back(k.slot);
    last_start_failure_ = "cannot start GIMP: " + why;
    return false;
  }
}

void GimpBatch::start_worker(size_t w) {
  Worker &k = workers_[w];
  const int runs = k.runs;
  k = Worker{};
  k.runs = runs;
  ++k.runs;
  const std::string tag = std::to_string(w) + "-" + std::to_string(k.runs);
  const std::string jobs = scratch_ + "/jobs-" + tag, results = scratch_ + "/results-" + tag;
  k.script = scratch_ + "/worker-" + tag + ".scm";
  int console[2] = {-1, -1};
  if (mkfifo(jobs.c_str(), 0600) != 0 || mkfifo(results.c_str(), 0600) != 0 ||
      !write_file(k.script, script_ + worker_loop_call(jobs, results), 0600) || pipe2(console, O_CLOEXEC) != 0) {
    last_start_failure_ = std::string("cannot set up a GIMP: ") + std::strerror(errno);
    return;
  }
  if (!claim_profile(w)) {
    close(console[0]);
    close(console[1]);
    return;
  }
  // Both pipes held open for reading and writing here, and by nothing this
  // program starts (close-on-exec): the worker's read of its job pipe ends
  // when this program does.
  k.job_fd = open(jobs.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  k.result_fd = open(results.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  k.console_fd = console[0];
  fcntl(k.console_fd, F_SETFL, O_NONBLOCK);

  std::vector<std::string> args = k.session->argv();
  std::vector<std::string> env = k.session->environment(current_environment());
  std::vector<char *> argv, envp;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid == 0) {
    // Ends with this program, however it ends; a session of its own, so
    // that a terminal's Ctrl+C reaches this program, which ends the GIMPs.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    setsid();
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(console[1], STDOUT_FILENO);
    dup2(console[1], STDERR_FILENO);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(console[1]);
  if (pid < 0) {
    last_start_failure_ = std::string("cannot start GIMP: ") + std::strerror(errno);
    return;
  }
  keeper_.watch(pid);
  k.pid = pid;
  k.state = State::STARTING;
  k.since = Clock::now();
}

// --encode: the input read as the direct engine reads it, before GIMP
// gets it. A picture this program refuses for what its file holds (more
// pixels than its bytes can hold, data that ends early, a bad file) is
// refused here as there: GIMP's loaders fill what a file lacks and would
// write it as a picture. A kind this program does not read (another format,
// plain-text PPM, CMYK JPEG, float TIFF), and a picture too large for this
// process alone, are GIMP's to load. "" to go on.
std::string GimpBatch::weigh_encode_input(long j) {
  RgbPicture picture;
  Reason why;
  const std::string &input = plan_.jobs[j].input;
  encoded_bytes_[j] = -1;
  if (read_picture(input.c_str(), &picture, &why)) {
    encoded_bytes_[j] = int64_t{picture.width} * picture.height * 2;
    return "";
  }
  if (why.code == G_FILE_ERROR_NOMEM || why.code == G_FILE_ERROR_NOSYS ||
      !reads_picture_kind(input.c_str()))
    return "";
  return why.message;
}

void GimpBatch::send_job(size_t w) {
  Worker &k = workers_[w];
  long j = static_cast<long>(next_job_++);
  for (std::string refused; options_.encode && !(refused = weigh_encode_input(j)).empty();
       j = static_cast<long>(next_job_++)) {
    progress_.started();
    finish(j, refused);
    if (next_job_ >= plan_.jobs.size() || stop_requested()) return;
  }
  const std::string form =
      job_form(options_, static_cast<size_t>(j), plan_.jobs[j].input, temp_output(j), kind_of(plan_.jobs[j].output));
  if (write(k.job_fd, form.data(), form.size()) != static_cast<ssize_t>(form.size())) {
    progress_.started();
    finish(j, std::string("cannot hand the file to GIMP: ") + std::strerror(errno));
    return;
  }
  progress_.started();
  k.state = State::BUSY;
  k.job = j;
  k.since = Clock::now();
}

void GimpBatch::stop_worker(size_t w, const std::string &why) {
  Worker &k = workers_[w];
  k.stopped = why;
  k.stopped_at = Clock::now();
  kill(-k.pid, SIGTERM);
}

int GimpBatch::file_limit(long job) const {
  if (options_.file_timeout >= 0) return static_cast<int>(options_.file_timeout);
  return static_cast<int>(60 + plan_.jobs[job].bytes * 10 / 1000000);
}

std::string GimpBatch::failure_reason(long job, std::string text) const {
  // Script-Fu's "(script : line)" names this program's script, not the file.
  text = std::regex_replace(text, std::regex(" ?\\([^()]*worker-[0-9-]+\\.scm : [0-9]+\\) ?"), " ");
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.find("unbound variable: file-raw-yuv-422-load-raw") != std::string::npos)
    return "the plug-in " + gimp_.plugin +
           " is older than this tool and cannot load a given geometry; build or install it anew";
  const std::string tail = "file-raw-yuv-422-load failed";
  const bool unguessed = (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) ||
                         text.find(": no known geometry has ") != std::string::npos;
  if (!options_.encode && !has_size(options_.geometry) && unguessed)
    // The plug-in's own hint names its procedures; this program's are options.
    return "its size, " + std::to_string(plan_.jobs[job].bytes) +
           " bytes, fits no known geometry: give --width and --height (and --matrix)";
  std::smatch m;
  if (std::regex_match(text, m, std::regex("Procedure execution of file-raw-yuv-422-load(-raw)? failed: (.+)")))
    return m[2];  // the plug-in's own message
  return text.empty() ? "GIMP gave no reason" : text;
}

// What GIMP wrote, read back whole, then copied into an OutputFile in the
// output's place; "" when it is there.
std::string GimpBatch::place_output(long j) {
  const Job &job = plan_.jobs[j];
  const std::string written = temp_output(j);
  struct stat st;
  if (stat(written.c_str(), &st) != 0 || st.st_size == 0)
    return "GIMP reported the file done but wrote nothing";
  if (options_.encode) {
    // A .422 of the input's size, 2 bytes a pixel, where this program
    // read the input.
    if (encoded_bytes_[j] >= 0 && st.st_size != encoded_bytes_[j])
      return "GIMP wrote " + std::to_string(st.st_size) + " bytes, not the " +
             std::to_string(encoded_bytes_[j]) + " of the picture";
  } else {
    const InputFile file = InputFile::open(job.input.c_str());
    const FileGeometry fg = file_geometry(file, settings_, job.shown_input.c_str());
    const std::string wrong = written_whole(written, fg.refusal.empty() ? picture_width(fg.geometry) : 0,
                                            fg.refusal.empty() ? picture_height(fg.geometry) : 0);
    if (!wrong.empty()) return "what GIMP wrote does not read back whole (" + wrong + ")";
  }
  const int in = open(written.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::string("cannot read what GIMP wrote: ") + std::strerror(errno);
  OutputFile out = open_output(job.output, job.follows_link);
  std::string failure;
  if (std::optional<Reason> refusal = output_refusal(out, job.shown_output.c_str())) {
    failure = refusal->message;
  } else {
    std::vector<char> buffer(1 << 20);
    ssize_t got;
    while ((got = read(in, buffer.data(), buffer.size())) > 0)
      if (!out.write(buffer.data(), static_cast<size_t>(got))) break;
    hold_before_commit(job.shown_output);
    if (stop_requested()) failure = "stopped";
    else if (got < 0) failure = std::string("cannot read what GIMP wrote: ") + std::strerror(errno);
    else if (out.status() != OutputFile::Status::OPEN || !out.commit())
      failure = "Could not write '" + job.shown_output + "': " + std::strerror(out.error_number());
  }
  close(in);
  unlink(written.c_str());
  return failure;
}

void GimpBatch::finish(long j, std::string failure) {
  unlink(temp_output(j).c_str());
  if (stop_requested() && !failure.empty()) return;
  if (failure.empty()) progress_.done(plan_.jobs[j].shown_input, plan_.jobs[j].shown_output);
  else progress_.failed(plan_.jobs[j].shown_input, failure);
}

void GimpBatch::handle_result(size_t w, const std::string &line) {
  Worker &k = workers_[w];
  if (line == "ready") {
    if (k.state == State::STARTING && k.stopped.empty()) {
      any_ready_ = true;
      k.state = State::IDLE;
    }
    return;
  }
  const bool done = line.compare(0, 5, "done ") == 0;
  if (!done && line.compare(0, 7, "failed ") != 0) return;
  const std::string rest = line.substr(done ? 5 : 7);
  const size_t space = rest.find(' ');
  const long j = std::atol(rest.substr(0, space).c_str());
  if (k.state != State::BUSY || j != k.job) return;
  k.state = State::IDLE;
  k.job = -1;
  finish(j, done ? place_output(j) : failure_reason(j, space == std::string::npos ? "" : rest.substr(space + 1)));
}

void GimpBatch::take_results(size_t w) {
  for_each_line(workers_[w].result_fd, workers_[w].results, [&](const std::string &line) { handle_result(w, line); });
}

void GimpBatch::take_console(size_t w) {
  for_each_line(workers_[w].console_fd, workers_[w].console, [&](const std::string &line) {
    Worker &k = workers_[w];
    if (line.empty()) return;
    k.tail.push_back("  " + line);
    if (k.tail.size() > TAIL_LINES) k.tail.erase(k.tail.begin());
    if (options_.verbose) {
      progress_.clear();
      std::fprintf(stderr, "gimp %zu: %s\n", w, line.c_str());
    }
  });
}

void GimpBatch::worker_ended(size_t w, int status) {
  Worker &k = workers_[w];
  keeper_.forget(k.pid);
  take_results(w);
  take_console(w);
  for (int *fd : {&k.job_fd, &k.result_fd, &k.console_fd})
    if (*fd >= 0) close(*fd), *fd = -1;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // GIMP and its plug-ins gone: its profile free for the next GIMP.
  k.session.reset();
  free_slots_.push_back(k.slot);
  const State was = k.state;
  k.state = State::GONE;
  if (was == State::STARTING) {
    std::string tail;
    for (const std::string &t : k.tail) tail += "\n" + t;
    last_start_failure_ = (k.stopped.empty() ? "GIMP did not start (exit status " + std::to_string(code) + ")"
                                             : k.stopped) + (tail.empty() ? "" : ", saying:" + tail);
  } else if ((was == State::BUSY || was == State::QUITTING) && k.job >= 0) {
    finish(k.job, k.stopped.empty() ? "GIMP ended while converting it (exit status " + std::to_string(code) + ")"
                                    : k.stopped);
  }
  k.job = -1;
  // Another GIMP for the files still to come, when GIMP could start at all.
  if (next_job_ < plan_.jobs.size() && any_ready_ && !stop_requested()) start_worker(w);
}

void GimpBatch::check_clocks() {
  const Clock::time_point now = Clock::now();
  auto seconds_since = [&](Clock::time_point t) { return std::chrono::duration<double>(now - t).count(); };
  for (size_t w = 0; w < workers_.size(); ++w) {
    Worker &k = workers_[w];
    if (k.state == State::GONE) continue;
    if (!k.stopped.empty()) {
      if (seconds_since(k.stopped_at) >= QUIT_LIMIT_S) kill(-k.pid, SIGKILL);
      continue;
    }
    if (k.state == State::STARTING && seconds_since(k.since) >= START_LIMIT_S) {
      stop_worker(w, "GIMP did not start within " + std::to_string(START_LIMIT_S) + " s");
    } else if (k.state == State::BUSY) {
      const int limit = file_limit(k.job);
      if (limit > 0 && seconds_since(k.since) >= limit)
        stop_worker(w, "stopped after " + std::to_string(limit) + " s, the time limit for a file of " +
                           std::to_string((plan_.jobs[k.job].bytes + 500000) / 1000000) +
                           " MB (--file-timeout sets another)");
    } else if (k.state == State::QUITTING && seconds_since(k.since) >= QUIT_LIMIT_S) {
      kill(-k.pid, SIGKILL);
    }
  }
}

void GimpBatch::end_all() {
  for (Worker &k : workers_)
    if (k.state != State::GONE) kill(-k.pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  for (Worker &k : workers_) {
    if (k.state == State::GONE) continue;
    int status;
    while (waitpid(k.pid, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        kill(-k.pid, SIGKILL);
        waitpid(k.pid, &status, 0);
        break;
      }
      poll(nullptr, 0, 20);
    }
    // Its plug-ins, in its process group, go with it.
    kill(-k.pid, SIGKILL);
    keeper_.forget(k.pid);
    k.state = State::GONE;
  }
}

void GimpBatch::run() {
  if (!set_up()) {
    for (const Job &job : plan_.jobs) progress_.failed(job.shown_input, "not converted: no scratch folder");
    return;
  }
  // As many GIMPs as memory holds: a GIMP converting a picture of 3840 x
  // 2160 was measured at about 470 MB with its plug-ins: its own 200 MB and
  // some 32 bytes a pixel for the image, the plug-in and the exporter.
  int64_t largest = 0;
  for (const Job &job : plan_.jobs) largest = std::max(largest, job.bytes);
  const int64_t pixels = options_.encode ? largest * 4 : largest / 2;
  const int count = worker_count(options_.jobs, usable_cores(), available_memory(), (200ll << 20) + 32 * pixels,
                                 static_cast<int>(plan_.jobs.size()));
  workers_.resize(static_cast<size_t>(count));
  encoded_bytes_.assign(plan_.jobs.size(), -1);
  for (size_t w = 0; w < workers_.size(); ++w) start_worker(w);

  while (!stop_requested()) {
    size_t live = 0;
    for (size_t w = 0; w < workers_.size(); ++w) {
      Worker &k = workers_[w];
      if (k.state == State::IDLE && k.stopped.empty()) {
        if (next_job_ < plan_.jobs.size()) {
          send_job(w);
        } else {
          // No writer left on its job pipe: its loop ends, GIMP quits.
          close(k.job_fd);
          k.job_fd = -1;
          k.state = State::QUITTING;
          k.since = Clock::now();
        }
      }
      if (k.state != State::GONE) ++live;
    }
    if (live == 0) {
      if (next_job_ < plan_.jobs.size()) {
        // Every GIMP has gone before these files could be sent.
        progress_.clear();
        std::fprintf(stderr, "yuv422-convert: %s\n",
                     last_start_failure_.empty() ? "GIMP did not start" : last_start_failure_.c_str());
        while (next_job_ < plan_.jobs.size()) {
          progress_.started();
          finish(static_cast<long>(next_job_++), "not converted: GIMP did not start");
        }
      }
      break;
    }
    progress_.draw(any_ready_ ? "" : ", starting GIMP");
    std::vector<pollfd> fds;
    for (size_t w = 0; w < workers_.size(); ++w) {
      if (workers_[w].state == State::GONE) continue;
      fds.push_back({workers_[w].result_fd, POLLIN, 0});
      fds.push_back({workers_[w].console_fd, POLLIN, 0});
    }
    poll(fds.data(), fds.size(), 100);
    for (size_t w = 0; w < workers_.size(); ++w) {
      if (workers_[w].state == State::GONE) continue;
      take_results(w);
      take_console(w);
      int status;
      if (waitpid(workers_[w].pid, &status, WNOHANG) == workers_[w].pid) worker_ended(w, status);
    }
    check_clocks();
  }
  if (stop_requested()) end_all();
  remove_scratch(scratch_);
}

}  // namespace

void run_gimp_batch(const BatchPlan &plan, const Options &options, const GimpSetup &gimp, BatchProgress &progress) {
  GimpBatch(plan, options, gimp, progress).run();
}

}  // namespace rawyuv::convert
