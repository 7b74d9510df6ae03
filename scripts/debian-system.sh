#!/usr/bin/env bash
# Throwaway Debian systems for building and checking the Debian packages
# and `make install`: Debian 12 (bookworm) and Debian 13 (trixie-bare), each
# a bare `debootstrap --variant=minbase` made here and cached, and Debian 13
# with GIMP 3 and the build's tools (trixie), the project's GIMP 3 chroot
# (scripts/gimp3-chroot.sh). All stay as they are: every run gets an
# overlay of its own on top (upper layer in a temporary folder, removed
# afterwards), so that what a run installs or changes is gone with it.
#
#   scripts/debian-system.sh ensure bookworm|trixie-bare|trixie
#       Makes the system when it is missing, half made or made by another
#       recipe; does nothing when it is ready.
#   scripts/debian-system.sh run bookworm|trixie-bare|trixie [--bind DIR]... [--] COMMAND [ARG]...
#       Runs COMMAND as root in a fresh overlay of the system, each DIR at
#       the same path inside, in the current folder when that is bound
#       (mounts as for the GIMP 3 chroot: /proc, /dev, /sys, a tmpfs /tmp,
#       the X sockets). apt's package lists and downloaded packages are kept
#       between runs in a cache of their own beside the system, so that a
#       second run downloads nothing it has. Exits with COMMAND's status.
#   scripts/debian-system.sh path bookworm|trixie-bare|trixie
#       Prints the system's folder.
#
# Locks: making a system holds its lock exclusively, every run holds it
# shared (so a system is never remade under a run), and a run holds its
# suite's apt cache exclusively (apt in two runs would share its lists).
#
# Environment:
#   RAWYUV_BOOKWORM       the Debian 12 system's folder
#                         (default ${XDG_CACHE_HOME:-$HOME/.cache}/file-raw-yuv-422/bookworm)
#   RAWYUV_TRIXIE_BARE    the bare Debian 13 system's
#                         (default ${XDG_CACHE_HOME:-$HOME/.cache}/file-raw-yuv-422/trixie-bare)
#   RAWYUV_CHROOT         the Debian 13 chroot's (scripts/gimp3-chroot.sh)
#   RAWYUV_DEBIAN_MIRROR  the Debian mirror (default: the host's own)
set -euo pipefail

readonly SELF=$(realpath -- "${BASH_SOURCE[0]}")
readonly GIMP3_CHROOT=$(dirname "$SELF")/gimp3-chroot.sh
# A change in how a bare system is made makes existing ones stale.
bare_recipe() {
  printf 'recipe 1: debootstrap --variant=minbase %s; %s-updates, %s-security; no recommends\n' "$1" "$1" "$1"
}
readonly STAMP_NAME=.rawyuv-system-stamp

program=$(basename "$0")
die() { echo "$program: $*" >&2; exit 2; }

cache_root() { printf '%s\n' "${XDG_CACHE_HOME:-$HOME/.cache}/file-raw-yuv-422"; }

system_dir() {
  case "$1" in
    bookworm) printf '%s\n' "${RAWYUV_BOOKWORM:-$(cache_root)/bookworm}" ;;
    trixie-bare) printf '%s\n' "${RAWYUV_TRIXIE_BARE:-$(cache_root)/trixie-bare}" ;;
    trixie) bash "$GIMP3_CHROOT" path ;;
    *) die "unknown system '$1' (bookworm, trixie-bare or trixie)" ;;
  esac
}

# The host's own Debian mirrors as apt knows them: the main archive's
# (or $RAWYUV_DEBIAN_MIRROR), the security archive's.
host_uris() {
  apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null | sort -u
}
host_mirror() {
  local uri=${RAWYUV_DEBIAN_MIRROR:-}
  [ -n "$uri" ] || uri=$(host_uris | grep -v security | head -n 1)
  printf '%s\n' "${uri:-http://deb.debian.org/debian}"
}
security_mirror() {
  local uri
  uri=$(host_uris | grep security | head -n 1)
  printf '%s\n' "${uri:-http://deb.debian.org/debian-security}"
}

# The Debian release of a bare system's name.
release_of() { printf '%s\n' "${1%-bare}"; }

bare_ready() {
  [ -f "$2/$STAMP_NAME" ] && [ "$(cat "$2/$STAMP_NAME")" = "$(bare_recipe "$(release_of "$1")")" ]
}

# A Debian as a fresh install is: the base system, its stable updates and
# security updates (a package built on an up-to-date Debian may need
# libraries from those), apt without recommends so that a check shows that
# the package's own dependencies suffice.
make_bare() {
  local suite=$1 dir=$2 partial="$2.partial" release mirror security start
  release=$(release_of "$suite")
  mirror=$(host_mirror)
  security=$(security_mirror)
  start=$(date +%s)
  echo "$program: making the $suite system $dir from $mirror (a minute, once)" >&2
  [ ! -e "$partial" ] || rm -rf --one-file-system -- "$partial"
  unshare --mount --propagation private -- \
    debootstrap --variant=minbase "$release" "$partial" "$mirror" > "$partial.log" 2>&1 ||
    { tail -n 20 "$partial.log" >&2; die "debootstrap failed (log: $partial.log)"; }
  cat > "$partial/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
  cat > "$partial/etc/apt/apt.conf.d/90rawyuv" <<'EOF'
APT::Install-Recommends "false";
APT::Install-Suggests "false";
DPkg::Options { "--force-unsafe-io"; };
EOF
  apt_clean_of "$partial"
  bare_recipe "$release" > "$partial/$STAMP_NAME"
  rm -f "$partial.log"
  if [ -e "$dir" ]; then
    mv -- "$dir" "$dir.stale"
    rm -rf --one-file-system -- "$dir.stale"
  fi
  mv -- "$partial" "$dir"
  echo "$program: $suite is ready in $(( $(date +%s) - start )) s ($(du -sh "$dir" | cut -f1))" >&2
}

# The lists and packages a system holds live in the run's apt cache instead.
apt_clean_of() {
  rm -rf "$1"/var/lib/apt/lists/* "$1"/var/cache/apt/archives/*.deb
}

open_lock() {
  mkdir -p "$(dirname "$1")"
  exec {lock_fd}>"$1.lock"
}

ensure() {
  local suite=$1 dir
  if [ "$suite" = trixie ]; then
    bash "$GIMP3_CHROOT" ensure
    return
  fi
  dir=$(system_dir "$suite")
  bare_ready "$suite" "$dir" && return 0
  command -v debootstrap > /dev/null ||
    die "debootstrap is missing (scripts/install-deps.sh installs it)"
  open_lock "$dir"
  if ! flock -xn "$lock_fd"; then
    echo "$program: waiting for another run to make or use $dir" >&2
    flock -x "$lock_fd"
  fi
  bare_ready "$suite" "$dir" || make_bare "$suite" "$dir"
  exec {lock_fd}>&-
}

run() {
  local suite=$1 dir cache work status
  shift
  ensure "$suite"
  dir=$(system_dir "$suite")
  # The system's own lock (for trixie the GIMP 3 chroot's), shared.
  open_lock "$dir"
  flock -s "$lock_fd"
  cache=$(cache_root)/apt-$suite
  mkdir -p "$cache/lists/partial" "$cache/archives/partial"
  exec {apt_fd}>"$cache.lock"
  if ! flock -xn "$apt_fd"; then
    echo "$program: waiting for another run's apt in $cache" >&2
    flock -x "$apt_fd"
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/rawyuv-$suite.XXXXXX")
  mkdir "$work/upper" "$work/work" "$work/root"
  # The overlay lives in the run's own mount namespace and goes with it;
  # its upper layer (GIMP and its libraries, for a check) goes here, also
  # when the run is stopped: a signal ends COMMAND first.
  unshare --mount --propagation private -- \
    bash "$SELF" __overlay "$dir" "$work" "$cache" "$@" {lock_fd}>&- {apt_fd}>&- &
  local child=$!
  trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
  while :; do
    status=0
    wait "$child" || status=$?
    kill -0 "$child" 2>/dev/null || break  # a signal ended the wait, not the child
  done
  rm -rf --one-file-system -- "$work"
  return "$status"
}

# In the run's namespace: the overlay, apt's cache in it, then the GIMP 3
# chroot's mounts and COMMAND.
overlay() {
  local lower=$1 work=$2 cache=$3 root
  shift 3
  root=$work/root
  mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/work" "$root"
  mount --bind "$cache/lists" "$root/var/lib/apt/lists"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  exec bash "$GIMP3_CHROOT" __mounted "$root" "$@"
}

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo > /dev/null || die "needs root (chroot and mounts), and there is no sudo"
  exec sudo --preserve-env "$0" "$@"
fi

case "${1:-}" in
  ensure) [ $# -eq 2 ] || die "usage: $program ensure bookworm|trixie-bare|trixie"; system_dir "$2" > /dev/null; ensure "$2" ;;
  run) [ $# -ge 3 ] || die "usage: $program run bookworm|trixie-bare|trixie [--bind DIR]... -- COMMAND..."
       system_dir "$2" > /dev/null; suite=$2; shift 2; run "$suite" "$@" ;;
  path) [ $# -eq 2 ] || die "usage: $program path bookworm|trixie-bare|trixie"; system_dir "$2" ;;
  __overlay) shift; overlay "$@" ;;
  *) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0" | head -n 30 >&2; exit 2 ;;
esac
