/*
 * Builds the folder tree that one GIMP run uses, either new under a temporary parent or in a
 * lasting folder guarded by a stamp and a lock. Both ways check the contents first, then copy the
 * plug-ins, write gimprc and the extra files, and make config and data last. The lasting way
 * compares stamps in between, so that the plug-in step runs only when the host or a plug-in
 * differs. The object remembers its root, whether it is temporary and the lock's descriptor, and
 * the destructor acts on these alone. A refusal comes with its reason in `why`.
 */
#include "gimp_launch/gimp_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rawyuv {

namespace fs = std::filesystem;

namespace {

// Its presence marks a folder as one that may be emptied; its text is what profile_stamp gave for
// the profile inside.
constexpr const char STAMP[] = "gimp-session.stamp";
// Stays behind after a run: the flock held on it counts, not its existence.
constexpr const char LOCK[] = "gimp-session.lock";
// The gimprc lines last written into a kept profile.
constexpr const char GIMPRC_LINES[] = "gimp-session.gimprc";

// Folders GIMP expects in a profile; without them it complains about
// missing writable data folders when it quits.
constexpr const char *DATA_FOLDERS[] = {
    "plug-ins", "brushes",   "dynamics", "fonts",   "gradients", "palettes",     "patterns",
    "tool-presets", "mypaint-brushes", "templates", "themes", "icons", "scripts", "interpreters",
    "environ",  "modules",   "filters",  "tmp"};

// False only when the file cannot be opened, and *text is then left alone; an empty file gives ""
// and true.
bool read_file(const std::string &path, std::string *text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  *text = out.str();
  return true;
}

// The close comes before the test because buffered bytes may be written only then, and a full disk
// shows in the stream's state afterwards.
bool write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

std::string base_name(const std::string &path) { return fs::path(path).filename().string(); }

// What a kept profile was built from: the host and each plug-in's name and
// contents (SHA-256). Anything else GIMP keeps there may stay.
bool profile_stamp(const ProfileContents &contents, std::string *stamp, std::string *why) {
  *stamp = "host gimp" + std::to_string(contents.host) + "\n";
  // The plug-in's path is left out, so moving it keeps the stamp; the order of the plug-ins
  // counts, so swapping two causes a rebuild.
  for (const std::string &plugin : contents.plugins) {
    std::string bytes;
    if (!read_file(plugin, &bytes)) {
      *why = "cannot read the plug-in '" + plugin + "'";
      return false;
    }
    // GLib returns a newly allocated hex string, which must go back through g_free.
    gchar *digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                                reinterpret_cast<const guchar *>(bytes.data()),
                                                bytes.size());
    *stamp += "plug-in " + base_name(plugin) + " " + digest + "\n";
    g_free(digest);
  }
  return true;
}

// Called before any folder is made, so that a bad list leaves nothing behind.
bool check_contents(const ProfileContents &contents, std::string *why) {
  for (const std::string &plugin : contents.plugins) {
    struct stat st;
    // access alone would also accept a folder, which is why the file type is tested; stat follows
    // links, so a link to an executable passes.
    if (stat(plugin.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(plugin.c_str(), X_OK) != 0) {
      *why = "no plug-in executable at '" + plugin + "'";
      return false;
    }
  }
  for (const auto &[name, file] : contents.files) {
    if (!fs::is_regular_file(file)) {
      *why = "no file at '" + file + "' for the profile's " + name;
      return false;
    }
    // The name is joined to the profile's path: without a slash or a leading dot it cannot be ".."
    // and lands directly in the profile folder.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
      *why = "a profile file takes a plain file name, not '" + name + "'";
      return false;
    }
  }
  return true;
}

bool build_profile(const std::string &profile, const ProfileContents &contents, std::string *why) {
  std::error_code error;
  for (const char *folder : DATA_FOLDERS) fs::create_directories(profile + "/" + folder, error);
  for (const std::string &plugin : contents.plugins) {
    const std::string name = base_name(plugin);
    // GIMP 3 finds a plug-in only in a folder of its own name.
    const std::string folder = contents.host == 3 ? profile + "/plug-ins/" + name : profile + "/plug-ins";
    fs::create_directories(folder, error);
    // A plug-in folder that could not be made shows up here as a failed copy.
    fs::copy_file(plugin, folder + "/" + name, fs::copy_options::overwrite_existing, error);
    if (error) {
      *why = "cannot copy the plug-in '" + plugin + "' into the profile: " + error.message();
      return false;
    }
  }
  return true;
}

// {"a", "b"} gives "a\nb" with no newline at the end, and no lines give "", so the result can be
// compared with the record as it is.
std::string joined_lines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Written on every run, so that the lines given are the ones GIMP reads. A
// kept profile's gimprc stays as GIMP left it while the lines are the ones
// written last time: GIMP writes its own state there when it quits, and
// GIMP 3 queries every plug-in again at each start when that state is gone
// (4 s of a 6 s start).
bool write_profile_files(const std::string &root, bool temporary, const ProfileContents &contents,
                         std::string *why) {
  const std::string profile = root + "/profile";
  const std::string lines = joined_lines(contents.gimprc_lines);
  std::string last;
  // The record lies beside profile/, not in it, and survives a rebuild; the test for gimprc itself
  // is what gets the lines written again then.
  const bool same = !temporary && fs::exists(profile + "/gimprc") &&
                    read_file(root + "/" + GIMPRC_LINES, &last) && last == lines;
  if (!same) {
    // The record is written second: a run cut short between the two leaves the old record, so the
    // next run with these lines writes both again.
    if (!write_file(profile + "/gimprc", lines.empty() ? "" : lines + "\n") ||
        (!temporary && !write_file(root + "/" + GIMPRC_LINES, lines))) {
      *why = "cannot write the profile's gimprc";
      return false;
    }
  }
  // The stamp does not cover these files, so they are copied on each run and a changed FILE
  // reaches a kept profile without a rebuild.
  for (const auto &[name, file] : contents.files) {
    std::error_code error;
    fs::copy_file(file, profile + "/" + name, fs::copy_options::overwrite_existing, error);
    if (error) {
      *why = "cannot copy '" + file + "' into the profile: " + error.message();
      return false;
    }
  }
  return true;
}

// A folder that already exists is no error, so a reused profile keeps what its config and data
// hold.
bool make_run_folders(const std::string &root, std::string *why) {
  std::error_code error;
  for (const char *folder : {"config", "data"}) fs::create_directories(root + "/" + folder, error);
  if (error) *why = "cannot make the folders of '" + root + "': " + error.message();
  return !error;
}

}  // namespace

GimpProfile::~GimpProfile() {
  if (temporary_ && !root_.empty()) {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  if (lock_fd_ >= 0) close(lock_fd_);
}

ProfileOutcome GimpProfile::make_temporary(const std::string &parent, const ProfileContents &contents,
                                           std::string *why) {
  if (!check_contents(contents, why)) return ProfileOutcome::REFUSED;
  // mkdtemp replaces the six X in place, so the string must be writable and holds the real folder
  // name afterwards.
  std::string pattern = (parent.empty() ? "/tmp" : parent) + "/gimp-session.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *why = "cannot make a temporary profile in '" + parent + "': " + std::strerror(errno);
    return ProfileOutcome::REFUSED;
  }
  // Both members are set before anything is built, so that the destructor also removes a profile
  // whose build fails halfway.
  root_ = fs::absolute(pattern).string();
  temporary_ = true;
  if (!build_profile(root_ + "/profile", contents, why) || !write_profile_files(root_, true, contents, why) ||
      !make_run_folders(root_, why))
    return ProfileOutcome::REFUSED;
  return ProfileOutcome::READY;
}

ProfileOutcome GimpProfile::keep_in(const std::string &folder, const ProfileContents &contents,
                                    std::string *why) {
  if (!check_contents(contents, why)) return ProfileOutcome::REFUSED;
  for (const char c : folder)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      *why = "a profile folder name with control characters";
      return ProfileOutcome::REFUSED;
    }
  std::error_code error;
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder)) {
    *why = "cannot make the profile folder '" + folder + "'";
    return ProfileOutcome::REFUSED;
  }
  const std::string root = fs::canonical(folder, error).string();
  // Only a folder this code made is ever emptied: one with its stamp, or
  // with nothing but its lock.
  if (!fs::exists(root + "/" + STAMP)) {
    // A lone lock file is accepted because a run refused between taking the lock and writing the
    // stamp, say over an unreadable plug-in, leaves just that.
    for (const fs::directory_entry &entry : fs::directory_iterator(root, error))
      if (entry.path().filename() != LOCK) {
        *why = "'" + folder + "' is not empty and holds no profile of gimp-session: give a new folder";
        return ProfileOutcome::REFUSED;
      }
  }
  // Close-on-exec by default; keep_lock_across_exec takes it off for the one program that should
  // inherit the lock.
  lock_fd_ = open((root + "/" + LOCK).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0) {
    *why = "cannot open the lock of '" + folder + "': " + std::strerror(errno);
    return ProfileOutcome::REFUSED;
  }
  // LOCK_NB makes a second run fail at once instead of waiting for the first to end.
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    *why = "the profile in '" + folder + "' is in use by another run";
    return ProfileOutcome::IN_USE;
  }
  root_ = root;
  std::string stamp, built;
  if (!profile_stamp(contents, &stamp, why)) return ProfileOutcome::REFUSED;
  // A new folder has no stamp to read and takes the same path as an outdated one.
  if (!read_file(root_ + "/" + STAMP, &built) || built != stamp) {
    // A build cut short leaves this stamp, which matches no profile.
    write_file(root_ + "/" + STAMP, "incomplete\n");
    // cache/ is not in this list, so a cache kept under the root outlives a rebuild.
    for (const char *part : {"profile", "config", "data"}) fs::remove_all(root_ + "/" + part, error);
    if (!build_profile(root_ + "/profile", contents, why)) return ProfileOutcome::REFUSED;
    // The true stamp goes in only after the plug-ins are copied, since the next run trusts a
    // matching stamp without looking at them.
    if (!write_file(root_ + "/" + STAMP, stamp)) {
      *why = "cannot write the stamp of '" + folder + "'";
      return ProfileOutcome::REFUSED;
    }
  }
  if (!write_profile_files(root_, false, contents, why) || !make_run_folders(root_, why))
    return ProfileOutcome::REFUSED;
  return ProfileOutcome::READY;
}

void GimpProfile::keep_lock_across_exec() {
  // Clearing the descriptor's flags removes close-on-exec. A flock belongs to the open file, so it
  // holds until the last copy of the descriptor is closed. Without a lock this does nothing.
  if (lock_fd_ >= 0) fcntl(lock_fd_, F_SETFD, 0);
}

std::string cached_profile_folder(const std::string &name, std::string *why) {
  // No slash and no leading dot: the name stays one folder directly under gimp-session/.
  bool plain = !name.empty() && name[0] != '.';
  for (const char c : name)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-');
  if (!plain) {
    *why = "a cached profile needs a plain name, not '" + name + "'";
    return "";
  }
  const char *cache = std::getenv("XDG_CACHE_HOME");
  const char *home = std::getenv("HOME");
  // A variable set to "" counts as unset. With only HOME=/home/u, the name "bench" gives
  // /home/u/.cache/gimp-session/bench.
  const std::string cache_home =
      cache != nullptr && *cache ? cache : home != nullptr && *home ? std::string(home) + "/.cache" : "";
  if (cache_home.empty()) {
    *why = "a cached profile needs XDG_CACHE_HOME or HOME";
    return "";
  }
  return cache_home + "/gimp-session/" + name;
}

}  // namespace rawyuv
