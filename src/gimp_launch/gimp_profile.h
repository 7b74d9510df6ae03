// The private profile of one GIMP run: a folder holding GIMP's profile
// (profile/, with the given plug-ins, gimprc lines and files), its
// XDG_CONFIG_HOME (config/), XDG_DATA_HOME (data/) and, unless the caller
// names another, its XDG_CACHE_HOME (cache/). The user's own GIMP settings
// are neither read nor changed.
//
// A temporary profile is made for the run and removed with this object.
// A kept one stays in its folder: made when missing, rebuilt when the host
// or a plug-in's contents change (its stamp, gimp-session.stamp), reused
// otherwise (a start then takes about 1 s instead of 3.3 s), and locked
// (flock of gimp-session.lock) for one run at a time while this object
// lives. Only a folder this code made is ever emptied.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rawyuv {

struct ProfileContents {
  int host = 2;                                                // 2: GIMP 2.10, 3: GIMP 3
  std::vector<std::string> plugins;                            // executables
  std::vector<std::string> gimprc_lines;
  std::vector<std::pair<std::string, std::string>> files;      // NAME, FILE copied in
};

enum class ProfileOutcome {
  READY,
  REFUSED,  // a set-up error: a missing file, a folder of other files
  IN_USE,   // the kept profile is another run's
};

class GimpProfile {
 public:
  GimpProfile() = default;
  ~GimpProfile();  // removes a temporary profile, releases a kept one's lock
  GimpProfile(const GimpProfile &) = delete;
  GimpProfile &operator=(const GimpProfile &) = delete;

  // A temporary profile under `parent` (a temporary folder).
  ProfileOutcome make_temporary(const std::string &parent, const ProfileContents &contents,
                                std::string *why);
  // A kept profile in `folder`.
  ProfileOutcome keep_in(const std::string &folder, const ProfileContents &contents,
                         std::string *why);

  // The run's folder, absolute; its profile is profile/.
  const std::string &root() const { return root_; }
  bool temporary() const { return temporary_; }
  // Lets the lock pass to a program this process becomes by exec, so that
  // the kept profile stays locked for as long as that program runs.
  void keep_lock_across_exec();

 private:
  std::string root_;
  bool temporary_ = false;
  int lock_fd_ = -1;
};

// $XDG_CACHE_HOME/gimp-session/NAME (~/.cache when XDG_CACHE_HOME is
// unset): the kept profiles of named callers. "" with the reason when NAME
// is not a plain name or there is no cache folder.
std::string cached_profile_folder(const std::string &name, std::string *why);

}  // namespace rawyuv
