#!/usr/bin/env bash
# `make install` as the README gives it, in a bare Debian with only GIMP,
# its development files, a compiler, CMake, make and pkg-config (no
# desktop), in a throwaway overlay (scripts/debian-system.sh), for a user
# whose GIMP has never run:
#   - make install exits 0 and installs the plug-in where that GIMP
#     reads it, and the desktop's part under /usr/local; a database whose
#     tool is not there is left out with a word saying so;
#   - GIMP's next start finds a profile set up as by its own first start:
#     the data folders are there, the plug-in is registered, and no
#     "Failed to save data" at the quit.
#
#   install_test.sh bookworm|trixie-bare WORK
#
# WORK gets a copy of the tree's files (as a clone has them) and the logs.
set -euo pipefail

[ $# -eq 2 ] || [ "${1:-}" = --inside ] ||
  { echo "usage: install_test.sh bookworm|trixie-bare WORK" >&2; exit 2; }
suite=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)

if [ "$suite" != --inside ]; then
  case "$suite" in
    bookworm) gimp=2 ;;
    trixie-bare) gimp=3 ;;
    *) echo "install_test.sh: unknown suite $suite" >&2; exit 2 ;;
  esac
  rm -rf -- "$work"
  mkdir -p "$work/tree"
  work=$(cd "$work" && pwd)
  # The tree's files, committed or not, without any build folder (a file
  # deleted but not yet committed is left out).
  git -C "$tree" ls-files -z --cached --others --exclude-standard |
    (cd "$tree" && xargs -0 cp --parents -t "$work/tree" 2>/dev/null || true)
  cp "$0" "$here/install_checks.sh" "$work/"
  status=0
  "$tree/scripts/debian-system.sh" run "$suite" --bind "$work" -- \
    bash "$work/install_test.sh" --inside "$work" "$gimp" || status=$?
  [ "$status" -eq 0 ] || { echo "(logs in $work)"; exit "$status"; }
  echo "$suite: make install and GIMP's start as a new user: all checks passed"
  exit 0
fi

# Inside the bare system.
work=$2 gimp=$3
log=$work/apt.log
export DEBIAN_FRONTEND=noninteractive
source "$work/install_checks.sh"

if [ "$gimp" = 2 ]; then
  dev=libgimp2.0-dev console=(gimp-console-2.10 -i -b '(gimp-quit 0)') profile_name=2.10
else
  dev=libgimp-3.0-dev console=(gimp-console-3.0 -i --quit) profile_name=3.0
fi
apt-get update -qq >> "$log" 2>&1
apt-get install -y -qq gimp "$dev" g++ cmake make pkg-config >> "$log" 2>&1 ||
  { tail -n 30 "$log"; echo "FAIL: the packages could not be installed"; exit 1; }

# A user whose GIMP has never run.
export HOME=/tmp/user
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME GIMP2_DIRECTORY GIMP3_DIRECTORY
profile=$HOME/.config/GIMP/$profile_name

cd "$work/tree"
status=0
JOBS=4 make install > "$work/install.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { tail -n 20 "$work/install.log"; fail "make install exited $status"; }
check_plugin_in "$profile"
[ -x /usr/local/bin/yuv422-thumbnailer ] || fail "no thumbnailer in /usr/local/bin"
for tool in update-mime-database update-desktop-database; do
  if ! command -v "$tool" > /dev/null; then
    grep -q "^$tool is not on this machine" "$work/install.log" ||
      fail "make install did not say that $tool is missing"
  fi
done
if command -v update-mime-database > /dev/null; then
  grep -qs 'image/x-yuv422' /usr/local/share/mime/globs2 ||
    fail "the MIME database under /usr/local has no image/x-yuv422"
fi

check_gimp_start "$profile" "$work/gimp.log" "${console[@]}"

echo "make install said:"
sed 's/^/  /' "$work/install.log" | grep -v '^\s*\[' | tail -n 15
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
