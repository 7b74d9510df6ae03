#!/usr/bin/env bash
# Builds the plug-in for every GIMP whose development files are on this
# machine and installs it into that GIMP's plug-in folder of the current
# user, saying where, with its help page (the folder
# file-raw-yuv-422-help beside it, which the dialogs' Help opens):
#   GIMP 2.10: gimptool-2.0 --install-bin (~/.config/GIMP/2.10/plug-ins/)
#   GIMP 3:    gimptool-3.0 --install-bin (~/.config/GIMP/3.0/plug-ins/
#              file-raw-yuv-422/file-raw-yuv-422; GIMP 3 wants a folder of
#              the plug-in's name)
# It builds nothing but what it installs (the target rawyuv_installed).
# On a machine without libgimp-3.0 (Debian 12), a GIMP 3 build made in the
# project's Debian 13 chroot, when there is one, is copied to the GIMP 3
# place instead; it is linked against Debian 13's libraries and runs only
# where those are.
#
#   scripts/install-plugins.sh BUILD-DIR [CHROOT-GIMP3-BUILD-DIR]
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: install-plugins.sh BUILD-DIR [CHROOT-GIMP3-BUILD-DIR]" >&2; exit 2; }
build="$1"
chroot_build="${2:-}"
jobs="${JOBS:-$(nproc)}"

# Only the plug-ins and their help page: no tests, no sanitized copies,
# no tools or benchmarks.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRAWYUV_BUILD_TESTS=OFF \
  -DRAWYUV_SANITIZE=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target rawyuv_installed
help="$build/help/file-raw-yuv-422-help"

# The folder gimptool put the plug-in into, from the command it printed
# ("cp 'FROM' 'TO'", TO the plug-in's own folder or its file's name).
installed_folder() {
  local to="${1##* }"
  to="${to//\'/}"
  to="${to%/}"
  [ -d "$to" ] || to="$(dirname "$to")"
  printf '%s' "$to"
}

# The help page beside an installed plug-in: the folder its registration
# names (replaced whole, so that no page of an older one stays).
install_help() {
  local from="$1" plugin_folder="$2"
  rm -rf "$plugin_folder/file-raw-yuv-422-help"
  echo "cp -r '$from' '$plugin_folder/'"
  cp -r "$from" "$plugin_folder/"
}

installed=0
if [ -x "$build/plug-ins/file-raw-yuv-422" ] && command -v gimptool-2.0 > /dev/null; then
  echo "GIMP 2.10:"
  installed_to="$(gimptool-2.0 --install-bin "$build/plug-ins/file-raw-yuv-422")"
  echo "$installed_to"
  install_help "$help" "$(installed_folder "$installed_to")"
  installed=1
fi

gimp3_plugin=""
if [ -x "$build/plug-ins3/file-raw-yuv-422" ]; then
  gimp3_plugin="$build/plug-ins3/file-raw-yuv-422"
  echo "GIMP 3:"
elif [ -n "$chroot_build" ] && [ -x "$chroot_build/plug-ins3/file-raw-yuv-422" ]; then
  gimp3_plugin="$chroot_build/plug-ins3/file-raw-yuv-422"
  echo "GIMP 3 (built in the Debian 13 chroot; it runs with Debian 13's libraries only):"
fi
if [ -n "$gimp3_plugin" ]; then
  if command -v gimptool-3.0 > /dev/null; then
    installed_to="$(gimptool-3.0 --install-bin "$gimp3_plugin")"
    echo "$installed_to"
    folder="$(installed_folder "$installed_to")"
  else
    folder="${GIMP3_DIRECTORY:-${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/3.0}/plug-ins/file-raw-yuv-422"
    mkdir -p "$folder"
    echo "cp '$gimp3_plugin' '$folder/'"
    cp "$gimp3_plugin" "$folder/"
  fi
  install_help "$help" "$folder"
  installed=1
else
  echo "GIMP 3: libgimp-3.0 is not on this machine and there is no GIMP 3 build of the chroot" \
       "(scripts/gimp3-chroot.sh build . build-gimp3); nothing installed for GIMP 3"
fi

if [ "$installed" -eq 0 ]; then
  echo "install-plugins.sh: no GIMP to install into (neither gimp-2.0 nor gimp-3.0 development" \
       "files were found)" >&2
  exit 1
fi
