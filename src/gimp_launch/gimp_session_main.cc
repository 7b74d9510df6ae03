// gimp-session: GIMP in batch mode with a private profile, from the
// command line, for the benchmarks, the package checks and a look by hand.
// See --help; the work is gimp_session.h's.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "gimp_launch/gimp_session.h"

using namespace rawyuv;

namespace {

constexpr const char USAGE[] = R"(Usage: gimp-session [OPTIONS] [-- COMMAND [ARG]...]

Runs gimp-console in batch mode with a private profile that holds the given
plug-ins, evaluates the scripts and expressions in the order given, then
quits GIMP. GIMP gets this environment, with its profile folder
(GIMP2_DIRECTORY, GIMP3_DIRECTORY), its temporary folder (GIMP2_TEMPDIR,
GIMP3_TEMPDIR), XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME set to
private folders.
COMMAND, when given, is what GIMP runs under (e.g. taskset -c 0-3, or
perf record -o FILE --); GIMP's command line is appended to it.

Batch:
  -s, --script FILE         evaluate (load "FILE")
  -b, --batch EXPR          evaluate the Script-Fu expression EXPR
      --timeout SECONDS     end GIMP when it runs longer (0: never, the default)

Profile (temporary by default: made for this run, removed at its end):
  -p, --plugin FILE         install the plug-in executable FILE (repeatable)
      --gimprc LINE         a line of the profile's gimprc (repeatable)
      --profile-file NAME=FILE
                            copy FILE into the profile as NAME (repeatable)
      --profile DIR         keep the profile in DIR: made when missing, rebuilt
                            when the plug-ins or the host change, reused
                            otherwise (a start then takes about 1 s instead
                            of 3.3 s); one run at a time per DIR
      --cached-profile NAME the same in $XDG_CACHE_HOME/gimp-session/NAME
                            (~/.cache when XDG_CACHE_HOME is unset)
      --cache-dir DIR       GIMP's XDG cache (babl, fontconfig) in DIR instead
                            of the profile's own

Host:
      --host gimp2|gimp3    GIMP 2.10 (default) or GIMP 3
      --console PROGRAM     the console program (default gimp-console-2.10 or
                            gimp-console-3.0)
      --gui                 GIMP with its user interface (default program
                            gimp-2.10 or gimp-3.0, no splash) on $DISPLAY
                            instead of the console one, e.g. for what only
                            the interface does, such as opening help pages
      --host-prefix WORDS   command words that reach the host, put right
                            before the console program (split at blanks), e.g.
                            "chroot /srv/trixie" for a GIMP 3 in a chroot;
                            default $GIMP_SESSION_GIMP2_PREFIX or
                            $GIMP_SESSION_GIMP3_PREFIX. The profile, the
                            scripts and the files they name must be at the same
                            paths on both sides (bind mounts).
  -h, --help                show this text

Exit status: GIMP's own; 124 when --timeout ended it (137 when GIMP had to
be killed 10 s later); 2 for a usage or set-up error before GIMP starts; 75
when the kept profile is in use by another run. With a kept profile this
program becomes GIMP (or timeout), so that its caller waits for and
signals GIMP itself. A temporary profile is removed however GIMP ends;
SIGINT, SIGTERM and SIGHUP are passed on to GIMP and its plug-ins as SIGTERM
(the first) or SIGKILL (any later one).
)";

constexpr int USAGE_ERROR = 2;
constexpr int PROFILE_IN_USE = 75;

// Returns the exit status, so that main can print the reason and leave in one statement, with its
// destructors run.
int refuse(const std::string &why) {
  std::fprintf(stderr, "gimp-session: %s\n", why.c_str());
  return USAGE_ERROR;
}

// Quotes have no meaning here: a path with a blank in it becomes two words.
std::vector<std::string> words_of(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Nine digits at most, so that atoi's result, up to 999999999, fits an int. Signs, blanks and
// fractions are refused; "0" passes and means no limit.
bool is_seconds(const std::string &text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// GIMP's process group, once started; signals seen before and after.
volatile sig_atomic_t gimp_group = 0;
// Counts signals of whatever kind, so an INT followed by a TERM already makes the second one a
// KILL.
volatile sig_atomic_t signals_seen = 0;
// The signal to send once GIMP's group is known; 0 when none came before that.
volatile sig_atomic_t pending_signal = 0;

// A program started in the background by a script ignores SIGINT, so an
// INT goes on as a TERM; GIMP can hang in its own handler, so a second
// signal goes on as a KILL.
void pass_on(int signal_number) {
  int forward = signal_number == SIGINT ? SIGTERM : signal_number;
  if (++signals_seen >= 2) forward = SIGKILL;
  // A negative number addresses the whole process group, whose id is GIMP's pid because the child
  // calls setsid.
  if (gimp_group > 0) kill(-gimp_group, forward);
  else pending_signal = forward;
}

// Call it right after a failed exec, while errno still tells why. The statuses follow the shell's
// habit: 127 for a program not found, 126 for one that could not be run.
int exec_failed(const std::string &program) {
  std::fprintf(stderr, "gimp-session: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
  return errno == ENOENT ? 127 : 126;
}

// The pointers lead into `strings`, which must neither change nor go away before the exec. exec
// finds the end of the list by the closing null.
std::vector<char *> pointers(std::vector<std::string> &strings) {
  std::vector<char *> out;
  for (std::string &s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Runs GIMP in a session of its own, so that a signal goes on to GIMP and
// its plug-ins together (GIMP alone does not end while a plug-in is busy),
// and returns its exit status; the caller then removes the profile.
int run_and_wait(std::vector<std::string> argv, std::vector<std::string> env) {
  // Zeroed flags mean no SA_RESTART: a signal interrupts waitpid below, which then has to be
  // called again.
  struct sigaction action = {};
  action.sa_handler = pass_on;
  sigemptyset(&action.sa_mask);
  // The handlers stand before GIMP starts: a signal in between would
  // otherwise end this program and take the profile from a running GIMP.
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  // Built before the fork, so that the child has only to exec.
  std::vector<char *> args = pointers(argv), envp = pointers(env);
  const pid_t pid = fork();
  // Returning is enough to clean up: main then ends and its session removes the profile.
  if (pid < 0) return refuse(std::string("cannot start GIMP: ") + std::strerror(errno));
  if (pid == 0) {
    // Makes the child the leader of a new group, which pass_on signals. It also takes GIMP off the
    // terminal's foreground group, so Ctrl-C reaches this program alone and is passed on once.
    setsid();
    // Until the exec the child would still run pass_on, which only notes the signal while
    // gimp_group is 0; with the default action the signal ends it.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    execvpe(args[0], args.data(), envp.data());
    // The child must not return from here: main's session would be destroyed in it too and would
    // remove the profile the parent still looks after.
    _exit(exec_failed(argv[0]));
  }
  // From here on the handler sends signals itself; one that came earlier is sent by the lines
  // below.
  gimp_group = pid;
  if (pending_signal != 0) {
    // Nothing has reached GIMP yet, so the count starts again and the first signal sent is not a
    // KILL. Two INTs before this point leave a count of 2 and a pending KILL; they go out as one
    // TERM, the count becomes 1, and the next signal is the KILL.
    signals_seen = 0;
    pass_on(pending_signal == SIGKILL ? SIGTERM : pending_signal);
  }
  int status = 0;
  // Waits on after each interruption, since the profile may go only when GIMP has ended.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported as a shell does: SIGKILL, number 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Reads the options into a GimpSessionSpec, prepares the session, then either becomes GIMP (kept
// profile) or runs it as a child (temporary profile). After prepare() it must leave by return, not
// exit(), because the removal of a temporary profile hangs on the session's destructor.
int main(int argc, char **argv) {
  GimpSessionSpec spec;
  std::string host_prefix;
  bool prefix_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next word whatever it looks like and moves `i` past it: in "--batch --gui",
    // "--gui" is the expression.
    auto value = [&](std::string *out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    // An option that uses `v` below has to be named here as well, or it would see an empty value
    // and its word would be read as the next option.
    const bool takes_value = arg == "-s" || arg == "--script" || arg == "-b" || arg == "--batch" ||
                             arg == "--timeout" || arg == "-p" || arg == "--plugin" || arg == "--gimprc" ||
                             arg == "--profile-file" || arg == "--profile" || arg == "--cached-profile" ||
                             arg == "--cache-dir" || arg == "--host" || arg == "--console" ||
                             arg == "--host-prefix";
    if (takes_value && !value(&v)) return refuse(arg + " needs a value (see --help)");
    if (arg == "-s" || arg == "--script") {
      spec.batch.push_back({true, v});
    } else if (arg == "-b" || arg == "--batch") {
      spec.batch.push_back({false, v});
    } else if (arg == "--timeout") {
      if (!is_seconds(v)) return refuse("--timeout needs a number of seconds, not '" + v + "'");
      spec.timeout_seconds = std::atoi(v.c_str());
    } else if (arg == "-p" || arg == "--plugin") {
      spec.contents.plugins.push_back(v);
    } else if (arg == "--gimprc") {
      spec.contents.gimprc_lines.push_back(v);
    } else if (arg == "--profile-file") {
      const size_t equals = v.find('=');
      // Split at the first "=", so FILE may contain more of them: a=b=c copies b=c as a. An empty
      // NAME or FILE is refused.
      if (equals == 0 || equals == std::string::npos || equals + 1 == v.size())
        return refuse("--profile-file needs NAME=FILE, not '" + v + "'");
      spec.contents.files.push_back({v.substr(0, equals), v.substr(equals + 1)});
    } else if (arg == "--profile") {
      spec.kept_profile = v;
    } else if (arg == "--cached-profile") {
      std::string why;
      // Sets the same field as --profile, so the later of the two options wins.
      spec.kept_profile = cached_profile_folder(v, &why);
      if (spec.kept_profile.empty()) return refuse(why);
    } else if (arg == "--cache-dir") {
      spec.cache_dir = v;
    } else if (arg == "--gui") {
      spec.gui = true;
    } else if (arg == "--host") {
      if (v != "gimp2" && v != "gimp3") return refuse("--host is gimp2 or gimp3, not '" + v + "'");
      spec.contents.host = v == "gimp3" ? 3 : 2;
    } else if (arg == "--console") {
      spec.console = v;
    } else if (arg == "--host-prefix") {
      host_prefix = v;
      prefix_given = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (arg == "--") {
      // All words after "--" belong to the wrapper, even those that look like options, hence the
      // break.
      spec.wrapper.assign(argv + i + 1, argv + argc);
      break;
    } else {
      return refuse("unknown argument '" + arg + "' (see --help)");
    }
  }
  // prepare() checks this too; the test here can name the options to use.
  if (spec.batch.empty()) return refuse("nothing to run: give --script or --batch (see --help)");
  // Done after the loop because --host, which picks the variable, may come after other options. An
  // explicit --host-prefix "" also counts as given and turns the variable's default off.
  if (!prefix_given) {
    const char *given = std::getenv(spec.contents.host == 3 ? "GIMP_SESSION_GIMP3_PREFIX"
                                                            : "GIMP_SESSION_GIMP2_PREFIX");
    host_prefix = given != nullptr ? given : "";
  }
  spec.host_prefix = words_of(host_prefix);

  GimpSession session;
  std::string why;
  const ProfileOutcome outcome = session.prepare(spec, &why);
  if (outcome == ProfileOutcome::IN_USE) {
    std::fprintf(stderr, "gimp-session: %s\n", why.c_str());
    return PROFILE_IN_USE;
  }
  if (outcome != ProfileOutcome::READY) return refuse(why);
  // Copies, because exec takes pointers to writable strings and argv() gives a const reference.
  std::vector<std::string> command = session.argv();
  std::vector<std::string> env = session.environment(current_environment());
  if (!session.profile().temporary()) {
    // A kept profile needs nothing after GIMP: become it, so that whoever
    // started this waits for, signals and kills GIMP itself.
    session.profile().keep_lock_across_exec();
    std::vector<char *> args = pointers(command), envp = pointers(env);
    // On success this does not return and no destructor runs, so the lock's descriptor stays open
    // in GIMP. On failure main returns and the session closes it.
    execvpe(args[0], args.data(), envp.data());
    return exec_failed(command[0]);
  }
  // A temporary profile needs this process to stay: it waits for GIMP, and the folders go when
  // `session` is destroyed on return.
  return run_and_wait(command, env);
}
