/*
 * Runs a set of Script-Fu cases in a single GIMP process and turns what it prints into one outcome
 * per case. add_case() collects the script, start() writes it into a temporary folder and forks
 * GIMP with its output going to a log there, and poll() and finish() read that log back through
 * parse_log(), after which result() hands the outcomes to the tests. Cases, environment entries,
 * profile files and bound folders have to be added before start(), which reads them once. Trouble
 * on the way is kept as text in run_problem_, and start() refuses to go on while it is set. A
 * positive pid_ means a child that still has to be reaped, and a non-empty root_ means a folder
 * that the destructor cleans up.
 */
#include "harness/gimp_batch.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "gimp_launch/gimp_session.h"
#include "harness/host.h"

using namespace rawyuv;

extern char **environ;

namespace fs = std::filesystem;

namespace rawyuv_test {

namespace {

// parse_log() takes a line holding this text as a marker and other lines as console output, so the
// script's helpers must print exactly the same text.
constexpr const char kMarker[] = "@@RAWYUV-";

// A file that cannot be opened gives an empty string, not an error.
std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

// A newline at the very end adds no empty last line, but empty lines in between are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Script-Fu puts the position of the failed expression in the script into
// its error text: GIMP 2.10 in front ("(/path/cases.scm : 12) Procedure
// ..."), GIMP 3 at the end ("Procedure ... (/path/cases.scm : 12) "). Both
// give "Procedure ...".
std::string strip_script_position(const std::string &text) {
  // For "(/p/cases.scm : 12) Procedure x" the first ") " follows the 12 and " : " lies before it,
  // so the text after ") " is returned. A message that merely opens with a parenthesis has no " :
  // " in front of the ") " and falls through to the check of the end.
  if (text.size() > 1 && text[0] == '(') {
    const size_t close = text.find(") ");
    if (close != std::string::npos && text.find(" : ") < close)
      return text.substr(close + 2);
  }
  // At the end: " (" FILE " : " DIGITS ")" and blanks.
  const size_t close = text.find_last_not_of(' ');
  if (close == std::string::npos || text[close] != ')')
    return text;
  // For "Procedure x (/p/cases.scm : 12) " this walks back from the ")" over "12". The three
  // characters before the digits must be " : ", and the last " (" before those marks where the
  // position begins, which leaves "Procedure x". If one of these pieces is missing, the text comes
  // back unchanged.
  size_t digits = close;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
    --digits;
  if (digits == close || digits < 3 || text.compare(digits - 3, 3, " : ") != 0)
    return text;
  const size_t open = text.rfind(" (", digits - 3);
  return open == std::string::npos ? text : text.substr(0, open);
}

// The first line that argv prints on its standard output; empty when it
// cannot run or fails.
std::string command_output(const std::vector<std::string> &argv) {
  int fds[2];
  if (pipe(fds) != 0)
    return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char *> args;
    for (const std::string &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // execvp returns only when it fails. _exit() then ends the child without running the test
    // process's exit handlers or flushing its copied stdio buffers; the status 127 makes the
    // parent return an empty string.
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its own write end first: read() reports the end of the output with 0 only
  // once no write end is open, and the loop below waits for that.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  // Reads to the end although one line is wanted, so that a program that prints more is not
  // stopped by a full or closed pipe and can exit with its real status.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      break;
    out.append(buffer, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "";
  // Without a newline find() gives npos, and substr() then returns the whole output.
  return out.substr(0, out.find('\n'));
}

// Keeps the end of the text, where the latest output stands. The dots come on top of max_chars, so
// a cut text is three characters longer than the limit.
std::string tail(const std::string &text, size_t max_chars) {
  return text.size() <= max_chars ? text : "..." + text.substr(text.size() - max_chars);
}

}  // namespace

// Looks for the program without running it. Empty PATH entries are skipped, and /usr/bin:/bin
// stands in when PATH is not set at all.
bool on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
      return true;
  return false;
}

// A variable set to an empty value counts as not set, so a caller cannot use one to blank out a
// fallback.
std::string env_or(const char *name, const std::string &fallback) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// A missing fact gives a visible placeholder that names the key, so a failed comparison in a test
// shows which fact was absent.
std::string CaseOutcome::fact(const std::string &key) const {
  const auto it = facts.find(key);
  return it == facts.end() ? "<no fact " + key + ">" : it->second;
}

// The whole value has to be a decimal number: "64" gives 64, while "64px" stops at the "p" and
// gives -999999, as do an empty value and a missing fact.
long long CaseOutcome::int_fact(const std::string &key) const {
  const auto it = facts.find(key);
  if (it == facts.end())
    return -999999;
  char *end = nullptr;
  const long long value = std::strtoll(it->second.c_str(), &end, 10);
  return end != nullptr && *end == '\0' && !it->second.empty() ? value : -999999;
}

bool CaseOutcome::printed(const std::string &line) const {
  for (const std::string &l : console)
    if (l == line)
      return true;
  return false;
}

bool CaseOutcome::printed_containing(const std::string &part) const {
  for (const std::string &l : console)
    if (l.find(part) != std::string::npos)
      return true;
  return false;
}

std::string CaseOutcome::describe() const {
  std::ostringstream out;
  if (!reported) {
    out << "case not reported";
    return out.str();
  }
  out << (ok ? "OK" : "ERROR: " + error);
  // The "error" fact is left out because the first line of a failed case already carries that
  // text, without its script position.
  for (const auto &[key, value] : facts)
    if (key != "error")
      out << "\n  " << key << " = " << value;
  out << "\n  console:";
  for (const std::string &line : console)
    out << "\n    | " << line;
  return out.str();
}

// Does not throw for a folder or profile it cannot make: the reason goes into run_problem_, and
// start() then returns false.
GimpBatch::GimpBatch(const std::string &label) : host_(gimp_host()) {
  std::string pattern = (fs::temp_directory_path() / ("rawyuv-" + label + "-XXXXXX")).string();
  // mkdtemp() replaces the X's in pattern itself, so pattern holds the real folder name
  // afterwards. root_ is set only on success, which tells the destructor whether there is a folder
  // to remove.
  if (mkdtemp(pattern.data()) == nullptr) {
    run_problem_ = "mkdtemp failed: " + std::string(std::strerror(errno));
    return;
  }
  root_ = pattern;
  work_ = root_ + "/files";
  session_ = root_ + "/session";
  try {
    fs::create_directories(work_);
    fs::create_directories(root_ + "/profile-files");
    const std::string plugin = env_or("RAWYUV_PLUGIN", "");
    if (plugin.empty())
      run_problem_ = "RAWYUV_PLUGIN does not name the built plug-in (run the tests through ctest)";
    else
      install_plugin(plugin);
  } catch (const std::exception &e) {
    run_problem_ = std::string("cannot make the GIMP profile: ") + e.what();
  }
}

GimpBatch::~GimpBatch() {
  if (pid_ > 0) {
    // The negative number addresses the process group that start() made, so the plug-ins go down
    // along with GIMP. The wait below then reaps the child itself.
    kill(-pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (root_.empty())
    return;
  // Has to come before the folder is removed, since the sanitizer reports are files in it.
  report_sanitizer_findings();
  if (env_or("RAWYUV_KEEP_TEMP", "").empty()) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  } else {
    std::fprintf(stderr, "kept %s\n", root_.c_str());
  }
}

std::string GimpBatch::file(const std::string &name) const {
  return work_ + "/" + name;
}

// Throws when there is nothing executable at the path; the constructor turns that into
// run_problem_. The path is stored as absolute so that it holds in any working directory, as
// start() gives GIMP another one.
void GimpBatch::install_plugin(const std::string &executable) {
  if (!fs::is_regular_file(executable) || access(executable.c_str(), X_OK) != 0)
    throw std::runtime_error("no plug-in executable at " + executable);
  plugins_.push_back(fs::absolute(executable).string());
}

// The entry made in outcomes_ is what lets parse_log() accept the case's markers; names it does
// not find there get no outcome. Tabs separate the fields of an END marker and a newline ends it,
// so a name holding either could not be read back. The body goes into the script as Scheme code
// just as it stands, while the name is quoted.
void GimpBatch::add_case(const std::string &name, const std::string &body) {
  if (name.empty() || name.find_first_of(" \t\n") != std::string::npos)
    throw std::invalid_argument("case names have no blanks: '" + name + "'");
  if (outcomes_.count(name) != 0)
    throw std::invalid_argument("case added twice: " + name);
  outcomes_[name] = CaseOutcome{};
  script_ += "(rawyuv-case " + scheme_string(name) + " (lambda ()\n  " + body + "))\n";
}

bool GimpBatch::run() {
  // With -1 finish() sets no deadline of its own, and the limit handed to the session in start()
  // is what ends a GIMP that hangs.
  return start() && finish(-1);
}

// Replaces an inherited variable of the same name when start() builds the environment.
void GimpBatch::set_env(const std::string &name, const std::string &value) {
  extra_env_.push_back(name + "=" + value);
}

// Writing the same name again replaces the file's text, but the pair of name and path is listed
// once.
void GimpBatch::write_profile_file(const std::string &name, const std::string &text) {
  const std::string path = root_ + "/profile-files/" + name;
  try {
    write_text(path, text);
  } catch (const std::exception &e) {
    run_problem_ = e.what();
    return;
  }
  const std::pair<std::string, std::string> entry = {name, path};
  if (std::find(profile_files_.begin(), profile_files_.end(), entry) == profile_files_.end())
    profile_files_.push_back(entry);
}

// Root may normally read and write files whatever their modes say, which would make a case about
// an unreadable file succeed. For other users wrapper_ stays as it is.
void GimpBatch::honour_file_modes_as_root() {
  // Dropped from the bounding set, the two stay dropped for every program
  // GIMP starts: root regains a capability on exec only from that set.
  if (geteuid() == 0)
    wrapper_ = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                "--bounding-set=-dac_override,-dac_read_search", "--"};
}

// Matters for a GIMP 3 in a chroot: gimp3_prefix() makes a --bind pair of each folder, so that
// files outside root_ can be reached there.
void GimpBatch::bind_folder(const std::string &folder) {
  binds_.push_back(fs::absolute(folder).string());
}

// Builds the words that go in front of GIMP's command line. True with an empty prefix means that
// GIMP 3 starts directly; false means that run_problem_ holds the reason.
bool GimpBatch::gimp3_prefix(std::vector<std::string> *prefix) {
  prefix->clear();
  // A GIMP 3 of this machine's own needs no way in.
  if (env_or("RAWYUV_GIMP_CONSOLE", "").empty() && on_path("gimp-console-3.0"))
    return true;
  const std::string script = env_or("RAWYUV_GIMP3_CHROOT_SCRIPT", RAWYUV_GIMP3_CHROOT_SCRIPT);
  // The launcher gives GIMP private XDG folders, in which the chroot script
  // would look for another chroot: name this one.
  std::string chroot = env_or("RAWYUV_CHROOT", "");
  if (chroot.empty()) {
    chroot = command_output({script, "path"});
    if (chroot.empty()) {
      run_problem_ = "'" + script + " path' names no chroot";
      return false;
    }
  }
  std::error_code ignored;
  chroot_ = fs::weakly_canonical(chroot, ignored).string();
  // For the chroot /c and one bound folder /data this gives: env RAWYUV_CHROOT=/c SCRIPT run
  // --bind ROOT --bind /data --. The batch's own folder is always bound, because the script, the
  // log and the sanitizer reports live in it.
  std::vector<std::string> words = {"env", "RAWYUV_CHROOT=" + chroot, script, "run",
                                    "--bind", root_};
  for (const std::string &folder : binds_)
    words.insert(words.end(), {"--bind", folder});
  words.push_back("--");
  *prefix = words;
  return true;
}

// Returns as soon as GIMP is forked; finish() has to follow to collect the outcomes. False means
// that no GIMP is running from this call, or that one already was, with the reason in
// run_problem_.
bool GimpBatch::start() {
  if (!run_problem_.empty())
    return false;
  if (pid_ > 0) {
    run_problem_ = "GIMP started twice";
    return false;
  }
  const std::string prelude = env_or("RAWYUV_PRELUDE", "");
  if (prelude.empty()) {
    run_problem_ = "RAWYUV_PRELUDE does not name scheme/prelude.scm (run through ctest)";
    return false;
  }
  // The prelude, then the host's half of the helpers, copied beside the
  // cases so that a GIMP in the chroot reads them from the batch's folder.
  std::string loads;
  const fs::path scheme_dir = env_or("RAWYUV_SCHEME_DIR", RAWYUV_SCHEME_DIR);
  for (const fs::path &source :
       {fs::path(prelude), scheme_dir / (std::string(host_name(host_)) + ".scm")}) {
    const std::string copy = root_ + "/" + source.filename().string();
    std::error_code error;
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error);
    if (error) {
      run_problem_ = "cannot copy " + source.string() + ": " + error.message();
      return false;
    }
    loads += "(load " + scheme_string(copy) + ")\n";
  }
  const std::string cases = root_ + "/cases.scm";
  // The loads come first because the cases call helpers defined there. A failed write throws out
  // of start() instead of setting run_problem_; shared_batch() catches that.
  write_text(cases, loads + script_ + "(rawyuv-done)\n");
  // LeakSanitizer's suppressions beside them too.
  const std::string suppressions = env_or("RAWYUV_LSAN_SUPPRESSIONS", "");
  if (!suppressions.empty()) {
    suppressions_ = root_ + "/lsan.supp";
    std::error_code error;
    fs::copy_file(suppressions, suppressions_, fs::copy_options::overwrite_existing, error);
    if (error) {
      run_problem_ = "cannot copy " + suppressions + ": " + error.message();
      return false;
    }
  }

  log_path_ = root_ + "/console.log";
  // Kept as text because finish() puts it into its message as well.
  seconds_ = env_or("RAWYUV_GIMP_TIMEOUT", "150");
  // The profile kept in the batch's folder (which goes with the batch);
  // this process waits for and kills GIMP's process group itself.
  GimpSessionSpec spec;
  spec.contents.host = host_ == Host::GIMP3 ? 3 : 2;
  spec.contents.plugins = plugins_;
  spec.contents.files = profile_files_;
  spec.kept_profile = session_;
  spec.timeout_seconds = std::atoi(seconds_.c_str());
  spec.console = env_or("RAWYUV_GIMP_CONSOLE", "");
  spec.gui = gui_;
  spec.batch = {{true, cases}};
  if (host_ == Host::GIMP3 && !gimp3_prefix(&spec.host_prefix))
    return false;
  // A copy, so that wrapper_ itself does not grow. As root with file modes honoured the order
  // becomes setpriv ... -- stdbuf -oL -eL, so stdbuf and all it starts already run without the two
  // capabilities.
  spec.wrapper = wrapper_;
  // stdbuf makes GIMP and, through the environment it passes on, the
  // plug-ins it starts write their console lines at once, so that each line
  // lands between the markers of the case that caused it.
  spec.wrapper.insert(spec.wrapper.end(), {"stdbuf", "-oL", "-eL"});
  std::string why;
  if (session_start_.prepare(spec, &why) != ProfileOutcome::READY) {
    run_problem_ = "GIMP could not be started: " + why;
    return false;
  }
  const std::vector<std::string> args = session_start_.argv();

  std::vector<std::string> env_strings;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // Compares up to and including the "=": an extra "FOO=1" drops the inherited "FOO=0" but
    // leaves "FOOD=2". The old entry has to go because a lookup usually takes the first match, and
    // the inherited ones come first.
    for (const std::string &extra : extra_env_)
      replaced = replaced || entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
    // Dropped here without loss, as sanitizer_env() puts the caller's values of these three in
    // front of its own.
    for (const char *own : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="})
      replaced = replaced || entry.rfind(own, 0) == 0;
    if (!replaced)
      env_strings.push_back(entry);
  }
  for (const std::string &extra : extra_env_)
    env_strings.push_back(extra);
  for (const std::string &entry : sanitizer_env())
    env_strings.push_back(entry);
  env_strings = session_start_.environment(env_strings);

  std::vector<std::string> arg_strings = args;
  // exec wants arrays of writable strings ending in a null pointer. The pointers lead into
  // arg_strings and env_strings, so neither may change from here on. All of this is built before
  // the fork, which leaves the child little to do but redirect and exec.
  std::vector<char *> argv, envp;
  for (std::string &a : arg_strings)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string &e : env_strings)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  const int log_fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (log_fd < 0) {
    run_problem_ = "cannot create " + log_path_;
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that GIMP and its plug-ins can be killed
    // together when a test gives up on them; and an end with the test
    // process, should that be killed before it can do so (timeout passes
    // the signal on to GIMP).
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    // Both streams share one open file and so one write position: normal output and errors follow
    // each other in the log instead of overwriting each other.
    dup2(log_fd, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    // Relative file names in a case refer to the batch's files folder. The statuses 126 and 127
    // come back in finish(), which reports them as a failure to start.
    if (chdir(work_.c_str()) != 0)
      _exit(126);
    // The program is looked up in the PATH of this process, not in the one inside envp.
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(log_fd);
  if (pid < 0) {
    run_problem_ = "fork failed";
    return false;
  }
  setpgid(pid, pid);  // also here, so that a kill right after the fork finds the group
  pid_ = pid;
  return true;
}

// Reads the whole log afresh and may be called as often as wanted while GIMP runs, to follow
// begun() and ended(). Before start() has set the log's path it does nothing.
void GimpBatch::poll() {
  if (log_path_.empty())
    return;
  log_ = read_text(log_path_);
  // While GIMP runs, the last line may still be half written.
  if (pid_ > 0)
    log_.erase(log_.rfind('\n') == std::string::npos ? 0 : log_.rfind('\n') + 1);
  parse_log();
}

// An ended case counts as begun too. The answer is as fresh as the last poll().
bool GimpBatch::begun(const std::string &name) const {
  for (const std::string &b : begun_)
    if (b == name)
      return true;
  return ended(name);
}

bool GimpBatch::ended(const std::string &name) const {
  const auto it = outcomes_.find(name);
  return it != outcomes_.end() && it->second.reported;
}

// A negative number of seconds waits until GIMP ends by itself; otherwise the whole process group
// is killed at the deadline. Returns false without setting run_problem_ when no GIMP is running.
bool GimpBatch::finish(int seconds) {
  if (pid_ <= 0)
    return false;
  int status = 0;
  bool killed = false;
  if (seconds < 0) {
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // WNOHANG gives 0 while the child still runs, so the loop looks every 20 ms and ends as soon
    // as the child has been reaped.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(-pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        killed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Must come before the next two calls: poll() keeps an unfinished last line only when pid_ shows
  // that GIMP is gone, and the console search for undefined behaviour waits for the same sign.
  pid_ = -1;
  poll();
  report_sanitizer_findings();

  // The order counts: a GIMP killed here also looks like one ended by a signal, so killed is asked
  // first. 124 is the status of timeout when the time ran out, and 137 is 128 + 9, for SIGKILL.
  // Any other exit status, even a nonzero one, is accepted if the DONE marker was seen.
  if (killed) {
    run_problem_ = "GIMP did not end within " + std::to_string(seconds) + " s and was killed";
  } else if (!WIFEXITED(status)) {
    run_problem_ = "GIMP was killed by a signal";
  } else if (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137) {
    run_problem_ = "GIMP did not finish within " + seconds_ + " s";
  } else if (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126) {
    run_problem_ = "could not start timeout/stdbuf/gimp-console";
  } else if (!ran_to_end_) {
    run_problem_ = "the script stopped before its last case (exit status " +
                   std::to_string(WEXITSTATUS(status)) + ")";
  }
  return run_problem_.empty();
}

// Starts from nothing each time, so parsing a longer log again duplicates no console line or fact.
// The outcomes are reset in place, which means that a reference obtained from result() shows the
// new state after the next poll().
void GimpBatch::parse_log() {
  for (auto &entry : outcomes_)
    entry.second = CaseOutcome{};
  begun_.clear();
  ran_to_end_ = false;
  CaseOutcome *current = nullptr;
  for (const std::string &line : split_lines(log_)) {
    // A marker may stand in the middle of a line, after output that lacked its newline. The text
    // in front of it is dropped.
    const size_t at = line.find(kMarker);
    if (at == std::string::npos) {
      if (current != nullptr && line.find_first_not_of(" \t\r") != std::string::npos)
        current->console.push_back(line);
      continue;
    }
    const std::string marker = line.substr(at + std::strlen(kMarker));
    if (marker.rfind("DONE", 0) == 0) {
      ran_to_end_ = true;
      current = nullptr;
    } else if (marker.rfind("BEGIN ", 0) == 0) {
      begun_.push_back(marker.substr(6));
      const auto it = outcomes_.find(marker.substr(6));
      // An unknown name leaves no current case, so the lines that follow belong to nobody and are
      // not kept.
      current = it == outcomes_.end() ? nullptr : &it->second;
    } else if (marker.rfind("END ", 0) == 0) {
      // END <name> OK|ERROR<TAB>key=value...
      std::vector<std::string> fields;
      // "END open-a OK\twidth=64\tnote=a=b" gives the fields "open-a OK", "width=64" and
      // "note=a=b". The last blank of the first field parts the name "open-a" from "OK", and the
      // first "=" of each other field parts key from value, so note becomes "a=b".
      std::string rest = marker.substr(4);
      for (size_t tab; (tab = rest.find('\t')) != std::string::npos;) {
        fields.push_back(rest.substr(0, tab));
        rest = rest.substr(tab + 1);
      }
      fields.push_back(rest);
      const std::string head = fields[0];
      const size_t blank = head.rfind(' ');
      const auto it = outcomes_.find(head.substr(0, blank));
      if (blank == std::string::npos || it == outcomes_.end())
        continue;
      CaseOutcome &outcome = it->second;
      outcome.reported = true;
      outcome.ok = head.substr(blank + 1) == "OK";
      for (size_t i = 1; i < fields.size(); ++i) {
        const size_t eq = fields[i].find('=');
        if (eq != std::string::npos)
          outcome.facts[fields[i].substr(0, eq)] = fields[i].substr(eq + 1);
      }
      // facts["error"] keeps the raw text, while error loses the script position, so that a test
      // can expect the same words from GIMP 2.10 and GIMP 3.
      if (!outcome.ok)
        outcome.error = strip_script_position(outcome.fact("error"));
      current = nullptr;
    }
  }
}

// A case without a report fails the running test but still returns an outcome, so the caller can
// go on reading it. For a name that was not added this is an empty outcome that lives as long as
// the program.
const CaseOutcome &GimpBatch::result(const std::string &name) const {
  static const CaseOutcome kMissing;
  const auto it = outcomes_.find(name);
  if (it == outcomes_.end() || !it->second.reported)
    ADD_FAILURE() << "case '" << name << "' was not reported\n" << failure_summary();
  return it == outcomes_.end() ? kMissing : it->second;
}

// start() has to copy the suppressions file before it calls this, as suppressions_ decides whether
// the option is added.
std::vector<std::string> GimpBatch::sanitizer_env() const {
  // GIMP hands its environment to the plug-ins it starts. A sanitized
  // plug-in writes any report to <root>/sanitizer.<pid>, which fails the
  // test; a plug-in built without sanitizers ignores these. The caller's
  // own options come first, so ours win where both name one.
  const std::string log = "log_path=" + root_ + "/sanitizer";
  // With the caller's ASAN_OPTIONS at "a=1" and ours at "b=2" this gives "ASAN_OPTIONS=a=1:b=2";
  // without the caller's there is no leading colon.
  auto joined = [](const char *name, const std::string &ours) {
    const std::string theirs = env_or(name, "");
    return std::string(name) + "=" + (theirs.empty() ? "" : theirs + ":") + ours;
  };
  // verify_asan_link_order=0: fault tests preload a shim into the plug-in.
  // A crash still ends the plug-in (handle_segv reports it, then exits), so
  // GIMP still sees the call fail. RAWYUV_DETECT_LEAKS=0 turns leak
  // detection off for a host library that leaks beneath every allocation
  // of the plug-in (libgimp 3); memory errors and undefined behaviour are
  // still reported.
  const std::string leaks = env_or("RAWYUV_DETECT_LEAKS", "1") == "0" ? "0" : "1";
  std::vector<std::string> env = {
      joined("ASAN_OPTIONS", log + ":verify_asan_link_order=0:detect_leaks=" + leaks + ":" +
                                   "detect_stack_use_after_return=1:strict_string_checks=1:"
                                   "fast_unwind_on_malloc=0:malloc_context_size=10"),
      joined("UBSAN_OPTIONS", log + ":print_stacktrace=1:halt_on_error=1"),
  };
  std::string lsan = log;
  if (!suppressions_.empty())
    lsan += ":suppressions=" + suppressions_ + ":print_suppressions=0";
  env.push_back(joined("LSAN_OPTIONS", lsan));
  return env;
}

// Called by finish() and again by the destructor, which catches reports written later. The flag
// and the set of file names see to it that nothing is reported twice.
void GimpBatch::report_sanitizer_findings() {
  if (root_.empty())
    return;
  // GCC's UBSan beside ASan ignores log_path and reports on stderr, which
  // GIMP passes on to the console log: look for its lines there too.
  if (!log_.empty() && !ubsan_console_checked_ && pid_ <= 0) {
    ubsan_console_checked_ = true;
    std::string found;
    const std::vector<std::string> lines = split_lines(log_);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(": runtime error: ") == std::string::npos)
        continue;
      found += lines[i] + "\n";
      // Its stack, when print_stacktrace gives one.
      for (size_t j = i + 1; j < lines.size() && j < i + 30; ++j)
        if (lines[j].find("    #") == 0 || lines[j].find("0x") == 0 || lines[j].find("  ") == 0)
          found += lines[j] + "\n";
        else
          break;
    }
    if (!found.empty()) {
      sanitizer_reports_ += found;
      ADD_FAILURE() << "the plug-in reported undefined behaviour on the console:\n"
                    << tail(found, 20000);
    }
  }
  std::error_code ignored;
  for (const auto &entry : fs::directory_iterator(root_, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sanitizer.", 0) != 0 || reported_reports_.count(name) != 0)
      continue;
    reported_reports_.insert(name);
    const std::string report = read_text(entry.path().string());
    // The member collects the full report, while the test failure shows its last 20000 characters.
    sanitizer_reports_ += report;
    ADD_FAILURE() << "the plug-in wrote a sanitizer report (" << name << "):\n"
                  << tail(report, 20000);
  }
}

// The batch is made and run on the first call and kept until the program ends. Later calls return
// that same batch, whatever label and add_cases they pass. The result of run() is not looked at
// here, since a problem stays in the batch and shows up in failure_summary().
GimpBatch &shared_batch(const std::string &label,
                        const std::function<void(GimpBatch &)> &add_cases) {
  static std::unique_ptr<GimpBatch> batch;
  if (!batch) {
    batch = std::make_unique<GimpBatch>(label);
    try {
      add_cases(*batch);
      batch->run();
    } catch (const std::exception &e) {
      batch->set_problem(std::string("cannot make the cases: ") + e.what());
    }
  }
  return *batch;
}

std::string GimpBatch::failure_summary() const {
  return (run_problem_.empty() ? std::string("GIMP ran") : run_problem_) +
         "\n--- end of the console log ---\n" + tail(log_, 4000);
}

}  // namespace rawyuv_test
