// Which GIMP the GIMP engine converts with, its plug-in, and how it is
// started: gimp-session (tools/gimp-session of the source tree, or its copy
// installed with this program), for GIMP 3 perhaps inside this project's
// Debian 13 chroot (scripts/gimp3-chroot.sh).
#pragma once

#include <string>

#include "convert/options.h"

struct GimpSetup {
  int host = 0;               // 2 or 3
  bool in_chroot = false;     // GIMP 3 through the project's chroot
  std::string chroot_dir;     // its folder
  std::string chroot_script;  // scripts/gimp3-chroot.sh
  std::string session;        // gimp-session
  std::string plugin;         // the plug-in executable
  bool plugin_in_gimp = false;  // it is in GIMP's own plug-in folder, which GIMP reads itself
};

// False with the reason (a usage error) when that GIMP or its plug-in is
// not here.
bool find_gimp(const Options &options, GimpSetup *setup, std::string *why);
