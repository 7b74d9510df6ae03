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
# where those are (the chroot's GIMP 3, which then also makes the profile).
#
# GIMP takes a profile folder that exists for one it has set up: only
# where the folder is missing does its first start make the data folders
# (brushes, gradients, palettes, patterns, scripts, tool-presets, ...) and
# take over an older GIMP's settings. gimptool makes the folder when it
# installs into it, so a GIMP that has never run here is started once
# first, without a display (gimp-console), to set its profile up itself.
# A GIMP whose development files are here but not GIMP itself gets nothing.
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

# The profile folder each GIMP reads, as GIMP and gimptool find it.
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
gimp2_profile="${GIMP2_DIRECTORY:-$config_home/GIMP/2.10}"
gimp3_profile="${GIMP3_DIRECTORY:-$config_home/GIMP/3.0}"

# set_up_profile NAME PROFILE CONSOLE-COMMAND...: the profile ready for a
# plug-in, made by GIMP's own first start when it is missing. Fails, saying
# why, when it is missing and GIMP cannot make it.
set_up_profile() {
  local name=$1 profile=$2 log
  shift 2
  [ -d "$profile" ] && return 0
  if ! command -v "$1" > /dev/null; then
    echo "$name: $1 is not on this machine (GIMP itself is missing: Debian's package gimp);" \
         "nothing installed for $name, whose profile only GIMP may make" >&2
    return 1
  fi
  echo "$name: first start of GIMP to set up the profile $profile"
  log=$(mktemp)
  if ! "$@" < /dev/null > "$log" 2>&1 || [ ! -d "$profile" ]; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    echo "$name: GIMP's first start made no profile $profile; nothing installed for $name" >&2
    return 1
  fi
  rm -f "$log"
}

# chroot_first_start: the first start of the chroot's GIMP 3 as this
# user, with this user's configuration folder bound at its own path (so
# that GIMP 3 finds a GIMP 2.10 profile there to take settings from, as on
# a machine with both). The chroot needs root: sudo when not root.
chroot_first_start() {
  local chroot_script binds=() profile_env=()
  chroot_script="$(dirname "${BASH_SOURCE[0]}")/gimp3-chroot.sh"
  [ -x "$("$chroot_script" path 2> /dev/null)/usr/bin/gimp-console-3.0" ] || {
    echo "the Debian 13 chroot has no GIMP 3 (scripts/gimp3-chroot.sh ensure)"; return 1; }
  mkdir -p "$config_home"
  binds=(--bind "$config_home")
  if [ -n "${GIMP3_DIRECTORY:-}" ]; then
    mkdir -p "$(dirname "$GIMP3_DIRECTORY")"
    binds+=(--bind "$(dirname "$GIMP3_DIRECTORY")")
    profile_env=(GIMP3_DIRECTORY="$GIMP3_DIRECTORY")
  fi
  "$chroot_script" run "${binds[@]}" -- \
    setpriv --reuid="$(id -u)" --regid="$(id -g)" --clear-groups \
    env HOME=/tmp XDG_CACHE_HOME=/tmp/cache XDG_CONFIG_HOME="$config_home" "${profile_env[@]}" \
    gimp-console-3.0 -i -d -f --quit
}

installed=0
if [ -x "$build/plug-ins/file-raw-yuv-422" ] && command -v gimptool-2.0 > /dev/null &&
   set_up_profile "GIMP 2.10" "$gimp2_profile" gimp-console-2.10 -i -d -f -b '(gimp-quit 0)'; then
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
  folder=""
  if command -v gimptool-3.0 > /dev/null; then
    if set_up_profile "GIMP 3" "$gimp3_profile" gimp-console-3.0 -i -d -f --quit; then
      installed_to="$(gimptool-3.0 --install-bin "$gimp3_plugin")"
      echo "$installed_to"
      folder="$(installed_folder "$installed_to")"
    fi
  elif set_up_profile "GIMP 3" "$gimp3_profile" chroot_first_start; then
    folder="$gimp3_profile/plug-ins/file-raw-yuv-422"
    mkdir -p "$folder"
    echo "cp '$gimp3_plugin' '$folder/'"
    cp "$gimp3_plugin" "$folder/"
  fi
  if [ -n "$folder" ]; then
    install_help "$help" "$folder"
    installed=1
  fi
else
  echo "GIMP 3: libgimp-3.0 is not on this machine and there is no GIMP 3 build of the chroot" \
       "(scripts/gimp3-chroot.sh build . build-gimp3); nothing installed for GIMP 3"
fi

if [ "$installed" -eq 0 ]; then
  echo "install-plugins.sh: no GIMP to install into (none with both its development files and" \
       "GIMP itself here)" >&2
  exit 1
fi
