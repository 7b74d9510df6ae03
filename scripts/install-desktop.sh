#!/usr/bin/env bash
# Installs the desktop's part under PREFIX (default /usr/local):
#   PREFIX/bin/yuv422-thumbnailer
#   PREFIX/share/mime/packages/file-raw-yuv-422.xml      the type image/x-yuv422
#   PREFIX/share/thumbnailers/yuv422.thumbnailer         for file managers
#   PREFIX/share/applications/file-raw-yuv-422-gimp.desktop   opens the type in GIMP
# then updates the databases the desktop reads (update-mime-database of
# Debian's shared-mime-info, update-desktop-database of desktop-file-utils).
# A system without a desktop may lack either tool: that database is then
# left out, saying so, and the rest is installed. A PREFIX its user cannot
# write (/usr/local) needs root: sudo is used when there. GNOME's thumbnail
# factory runs thumbnailers in a sandbox that sees /usr only, so a PREFIX
# outside /usr gives the type and the desktop entry but no thumbnails in
# GNOME.
# Where glycin is (Debian 13's glycin-loaders, which Loupe loads with),
# also its loader:
#   PREFIX/libexec/glycin-loaders/1+/glycin-raw-yuv-422
#   PREFIX/share/glycin-loaders/1+/conf.d/raw-yuv-422.conf   glycin's keyfile
# glycin reads the keyfiles of every XDG data folder (/usr/local/share
# among them), and binds a loader outside /usr into its sandbox itself.
#
#   scripts/install-desktop.sh BUILD-DIR [PREFIX]
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: install-desktop.sh BUILD-DIR [PREFIX]" >&2; exit 2; }
build="$1"
prefix="${2:-/usr/local}"

# The .thumbnailer entry names the installed program, so the prefix is
# given when configuring, not when installing.
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" > /dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target yuv422-thumbnailer

as_root=()
probe="$prefix"
while [ ! -e "$probe" ]; do probe=$(dirname "$probe"); done
if [ ! -w "$probe" ] || { [ -d "$prefix/share" ] && [ ! -w "$prefix/share" ]; }; then
  if [ "$(id -u)" -ne 0 ] && command -v sudo > /dev/null; then
    echo "The desktop's part goes under $prefix, which needs root: through sudo"
    as_root=(sudo)
  else
    echo "install-desktop.sh: cannot write under $prefix; run make install as root, or give" \
         "PREFIX=... a folder of your own (no thumbnails in GNOME outside /usr)" >&2
    exit 1
  fi
fi
"${as_root[@]}" cmake --install "$build" --component desktop
# update_database TOOL PACKAGE FOLDER: the database of FOLDER, where TOOL is.
update_database() {
  if command -v "$1" > /dev/null; then
    "${as_root[@]}" "$1" "$3"
  else
    echo "$1 is not on this machine (Debian's package $2, which desktops bring): the database" \
         "in $3 is not updated; after installing $2, run: $1 $3"
  fi
}
update_database update-mime-database shared-mime-info "$prefix/share/mime"
update_database update-desktop-database desktop-file-utils "$prefix/share/applications"
echo "Installed the thumbnailer, the type image/x-yuv422 and its desktop entry under $prefix"
if [ -d /usr/share/glycin-loaders ] || [ -d /usr/libexec/glycin-loaders ]; then
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target glycin-raw-yuv-422
  "${as_root[@]}" cmake --install "$build" --component glycin
  echo "Installed glycin's loader for Loupe: $prefix/libexec/glycin-loaders/1+/glycin-raw-yuv-422," \
       "registered by $prefix/share/glycin-loaders/1+/conf.d/raw-yuv-422.conf"
else
  echo "No glycin here (Loupe's image loaders, Debian 13): its loader is not installed"
fi
