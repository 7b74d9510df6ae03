#!/usr/bin/env bash
# The plug-ins' half of `make install` (scripts/install-plugins.sh) on this
# machine, for a user whose GIMPs have never run (a new HOME): into GIMP
# 2.10, and into GIMP 3, natively or, on Debian 12, the chroot's GIMP 3
# build with the chroot's GIMP 3 making the profile. Each GIMP's next start
# must find its profile set up as by its own first start (install_checks.sh).
# The desktop's half writes under /usr/local and is checked in bare
# systems only (install_test.sh).
#
#   install_host_test.sh WORK [CHROOT-GIMP3-BUILD-DIR]
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: install_host_test.sh WORK [CHROOT-GIMP3-BUILD-DIR]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
chroot_build=${2:-}
source "$here/install_checks.sh"
rm -rf -- "$1"
mkdir -p "$1/home"
work=$(cd "$1" && pwd)

# The chroot stays where this user's cache has it.
RAWYUV_CHROOT=$("$tree/scripts/gimp3-chroot.sh" path)
export RAWYUV_CHROOT
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME GIMP2_DIRECTORY GIMP3_DIRECTORY
profile2=$HOME/.config/GIMP/2.10 profile3=$HOME/.config/GIMP/3.0

cd "$tree"
status=0
JOBS=${JOBS:-4} scripts/install-plugins.sh "$work/build" $chroot_build > "$work/install.log" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || { tail -n 20 "$work/install.log"; fail "install-plugins.sh exited $status"; }

check_plugin_in "$profile2"
check_gimp_start "$profile2" "$work/gimp2.log" gimp-console-2.10 -i -b '(gimp-quit 0)'
if command -v gimp-console-3.0 > /dev/null; then
  check_plugin_in "$profile3"
  check_gimp_start "$profile3" "$work/gimp3.log" gimp-console-3.0 -i --quit
elif [ -n "$chroot_build" ]; then
  check_plugin_in "$profile3"
  check_gimp_start "$profile3" "$work/gimp3.log" \
    "$tree/scripts/gimp3-chroot.sh" run --bind "$HOME/.config" -- \
    env HOME=/tmp XDG_CACHE_HOME=/tmp/cache XDG_CONFIG_HOME="$HOME/.config" \
    gimp-console-3.0 -i --quit
fi

grep -v '^\[' "$work/install.log" | sed 's/^/  /'
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed (in $work)"; exit 1; }
echo "the plug-ins installed into both new profiles, which their GIMPs set up"
