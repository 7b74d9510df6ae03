// Which GIMP the GIMP engine converts with and its plug-in: the one asked
// for, or the newest that has the plug-in; GIMP 3 perhaps inside this
// project's Debian 13 chroot (scripts/gimp3-chroot.sh), which only a
// program in its build folder knows of. The one place that decides.
#pragma once

#include <string>

#include "convert/cli/options.h"

namespace rawyuv::convert {

struct GimpSetup {
  int host = 0;               // 2 or 3
  bool in_chroot = false;     // GIMP 3 through the project's chroot
  std::string chroot_dir;     // its folder
  std::string chroot_script;  // scripts/gimp3-chroot.sh
  std::string plugin;         // the plug-in executable
  bool plugin_in_gimp = false;  // it is in GIMP's own plug-in folder, which GIMP reads itself
};

// False with the reason (a usage error) when that GIMP or its plug-in is
// not here (with options.gimp 0: neither GIMP 3 nor GIMP 2.10 with it).
bool find_gimp(const Options &options, GimpSetup *setup, std::string *why);

}  // namespace rawyuv::convert
