#!/usr/bin/env bash
# A Debian 13 (trixie) system with GIMP 3 in a chroot, so that a machine
# whose own GIMP is 2.10 can build and test the GIMP 3 plug-in too.
#
#   scripts/gimp3-chroot.sh ensure
#       Makes the chroot when it is missing, half made (an interrupted run)
#       or made by another recipe, and does nothing when it is ready.
#   scripts/gimp3-chroot.sh run [--bind DIR]... [--] COMMAND [ARG]...
#       Runs COMMAND as root inside the chroot, in the current folder when
#       that is bound. Each DIR is bound at the same path inside, so that
#       paths mean the same on both sides. /proc, /dev, /sys and the host's
#       X sockets (/tmp/.X11-unix) are there too, /tmp is a fresh tmpfs.
#       Exits with COMMAND's status.
#   scripts/gimp3-chroot.sh build SRC BUILD [CMAKE-ARG]...
#       Configures SRC into BUILD with CMake and builds it, inside.
#   scripts/gimp3-chroot.sh path
#       Prints the chroot's folder.
#
# Every mount of a run lives in a private mount namespace of its own: it
# vanishes with the last process of the run, however the run ends (kill -9
# too), and the host never sees it, so `rm -rf` of the chroot stays safe.
#
# Environment:
#   RAWYUV_CHROOT          the chroot's folder
#                          (default ${XDG_CACHE_HOME:-$HOME/.cache}/file-raw-yuv-422/trixie)
#   RAWYUV_DEBIAN_MIRROR   the Debian mirror (default: the host's own, from its apt sources)
#   JOBS                   parallel build jobs of `build` (default: nproc)
#   RAWYUV_ENTER           chroot (default) or bwrap: how `run` enters the
#                          system (bwrap: as `bwrap --bind ROOT /`, so that
#                          programs inside can make namespaces of their own)
set -euo pipefail

readonly SUITE=trixie
# What goes into the chroot. Changing it (or RECIPE_VERSION, for a change
# in how the chroot is made) makes every existing chroot stale: the next
# `ensure` makes it anew.
readonly PACKAGES=(
  gimp libgimp-3.0-dev               # the host and its plug-in API
  g++ cmake make pkg-config          # the build (make is no dependency of cmake)
  python3-gi gir1.2-gimp-3.0         # Python batches (timings), GIMP's python-fu-eval
  time                               # plug-in peak memory (/usr/bin/time -f %M)
  libpng-dev libspng-dev libdeflate-dev zlib1g-dev libtiff-dev libjpeg-dev
                                     # the picture files of the GIMP-free tools
  debhelper dpkg-dev fakeroot lintian  # the Debian 13 package
  libgdk-pixbuf-2.0-dev qt6-base-dev  # the image viewers' loaders (gdk-pixbuf, Qt 6)
)
readonly RECIPE_VERSION=1
readonly RECIPE="recipe $RECIPE_VERSION: debootstrap --variant=minbase $SUITE; ${PACKAGES[*]}"
readonly STAMP_NAME=.rawyuv-chroot-stamp
readonly CHROOT_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

program=$(basename "$0")
readonly SELF=$(realpath -- "${BASH_SOURCE[0]}")
die() { echo "$program: $*" >&2; exit 2; }

chroot_dir() {
  local dir=${RAWYUV_CHROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/file-raw-yuv-422/$SUITE}
  case "$dir" in /*) ;; *) dir=$PWD/$dir ;; esac
  printf '%s\n' "${dir%/}"
}

host_mirror() {
  if [ -n "${RAWYUV_DEBIAN_MIRROR:-}" ]; then
    printf '%s\n' "$RAWYUV_DEBIAN_MIRROR"
    return
  fi
  # The URIs of the first deb822 stanza that serves the main archive (not
  # the security one), else the first "deb" line of sources.list.
  local uri
  uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
          /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $0 !~ /security/ { print $2; exit }' \
                           /etc/apt/sources.list 2>/dev/null || true)
  printf '%s\n' "${uri:-http://deb.debian.org/debian}"
}

is_ready() {
  local dir=$1
  [ -f "$dir/$STAMP_NAME" ] && [ "$(cat "$dir/$STAMP_NAME")" = "$RECIPE" ] &&
    [ -x "$dir/usr/bin/gimp-console-3.0" ]
}

# Refuses to go on while anything is mounted at or below DIR in this mount
# namespace: rm -rf would then reach into the host's /dev or the bound
# folders.
assert_unmounted() {
  local dir=$1 mounted
  mounted=$(findmnt -rn -o TARGET | awk -v d="$dir" '$0 == d || index($0, d "/") == 1')
  if [ -n "$mounted" ]; then
    echo "$program: still mounted below $dir, not removing it:" >&2
    printf '  %s\n' $mounted >&2
    exit 1
  fi
}

remove_tree() {
  local dir=$1
  [ -e "$dir" ] || return 0
  assert_unmounted "$dir"
  rm -rf --one-file-system -- "$dir"
}

# The lock file beside the chroot: `ensure` holds it exclusively while it
# makes the chroot, every run holds it shared, so that a chroot is never
# remade under a running command.
open_lock() {
  local dir=$1
  mkdir -p "$(dirname "$dir")"
  exec {lock_fd}>"$dir.lock"
}

make_chroot() {
  local dir=$1 partial="$1.partial" mirror start
  mirror=$(host_mirror)
  start=$(date +%s)
  echo "$program: making the $SUITE chroot $dir from $mirror (a few minutes, once)" >&2
  remove_tree "$partial"
  # debootstrap mounts /proc and /sys of the new system itself; in a
  # private namespace an interruption cannot leave them behind.
  unshare --mount --propagation private -- \
    debootstrap --variant=minbase "$SUITE" "$partial" "$mirror" > "$partial.log" 2>&1 ||
    { tail -n 20 "$partial.log" >&2; die "debootstrap failed (log: $partial.log)"; }

  cat > "$partial/etc/apt/apt.conf.d/90rawyuv" <<'EOF'
APT::Install-Recommends "false";
APT::Install-Suggests "false";
DPkg::Options { "--force-unsafe-io"; };
EOF
  # Translations and manual pages are no use to a build host, and GIMP's
  # translations are much of its unpacking time.
  cat > "$partial/etc/dpkg/dpkg.cfg.d/90rawyuv-nodoc" <<'EOF'
path-exclude=/usr/share/locale/*
path-exclude=/usr/share/man/*
path-exclude=/usr/share/info/*
EOF
  cp /etc/resolv.conf "$partial/etc/resolv.conf"
  inside "$partial" -- sh -c '
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq &&
      apt-get install -y -qq "$@" > /var/log/rawyuv-install.log 2>&1 ||
        { tail -n 30 /var/log/rawyuv-install.log; exit 1; }
      apt-get clean
      rm -rf /var/lib/apt/lists/*' sh "${PACKAGES[@]}" ||
    die "installing GIMP 3 in the chroot failed (left in $partial)"
  printf '%s\n' "$RECIPE" > "$partial/$STAMP_NAME"
  rm -f "$partial.log"

  if [ -e "$dir" ]; then
    mv -- "$dir" "$dir.stale"
    remove_tree "$dir.stale"
  fi
  mv -- "$partial" "$dir"
  echo "$program: the chroot is ready in $(( $(date +%s) - start )) s ($(du -sh "$dir" | cut -f1))" >&2
}

ensure() {
  local dir
  dir=$(chroot_dir)
  is_ready "$dir" && return 0
  command -v debootstrap > /dev/null ||
    die "debootstrap is missing (scripts/install-deps.sh installs it)"
  open_lock "$dir"
  if ! flock -xn "$lock_fd"; then
    echo "$program: waiting for another run to make or use $dir" >&2
    flock -x "$lock_fd"
  fi
  is_ready "$dir" || make_chroot "$dir"
  exec {lock_fd}>&-
}

# inside ROOT [--bind DIR]... -- COMMAND...: runs COMMAND chrooted into ROOT
# in a new private mount namespace (it re-enters this script there).
inside() {
  local root=$1
  shift
  unshare --mount --propagation private -- bash "$SELF" __mounted "$root" "$@"
}

# In the new namespace: mount what a GIMP needs, then become COMMAND.
mounted() {
  local root=$1
  shift
  local binds=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --bind) [ $# -ge 2 ] || die "--bind needs a folder"; binds+=("$2"); shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  [ $# -gt 0 ] || die "no command to run"

  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --make-rprivate "$root/dev"
  # A pty instance of its own, and /dev/ptmx that belongs to it.
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
  mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
  mount -t sysfs sysfs "$root/sys" 2>/dev/null || mount --rbind /sys "$root/sys"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  if [ -d /tmp/.X11-unix ]; then
    mkdir -p "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  fi
  local dir real cwd=/
  for dir in "${binds[@]}"; do
    real=$(realpath -e -- "$dir") || die "cannot bind $dir: no such folder"
    [ -d "$real" ] || die "cannot bind $dir: not a folder"
    case "$real/" in
      "$root"/*) die "cannot bind $real: it lies inside the chroot" ;;
      /) die "cannot bind /" ;;
    esac
    mkdir -p "$root$real"
    mount --rbind "$real" "$root$real"
    case "$PWD/" in "$real"/*) cwd=$PWD ;; esac
  done
  # bubblewrap instead of chroot gives the system a root that is a mount
  # point, so that the sandboxes of its own programs (glycin's bubblewrap)
  # can be made inside, which a chroot refuses.
  if [ "${RAWYUV_ENTER:-chroot}" = bwrap ]; then
    exec bwrap --bind "$root" / --dev-bind /dev /dev --proc /proc --chdir "$cwd" \
      /usr/bin/env PATH="$CHROOT_PATH" "$@"
  fi
  exec chroot "$root" /usr/bin/env -C "$cwd" PATH="$CHROOT_PATH" "$@"
}

run() {
  local dir
  ensure
  dir=$(chroot_dir)
  open_lock "$dir"
  flock -s "$lock_fd"
  # The lock stays with this shell; the command does not inherit it, so
  # that a daemon it leaves behind cannot hold it. Started directly, the
  # child's pid becomes COMMAND's own (unshare and the script exec).
  unshare --mount --propagation private -- bash "$SELF" __mounted "$dir" "$@" {lock_fd}>&- &
  local child=$! status
  trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
  while :; do
    status=0
    wait "$child" || status=$?
    kill -0 "$child" 2>/dev/null || break  # a signal ended the wait, not the child
  done
  exit "$status"
}

build() {
  [ $# -ge 2 ] || die "usage: $program build SRC BUILD [CMAKE-ARG]..."
  local src build
  src=$(realpath -e -- "$1") || die "no source folder $1"
  mkdir -p -- "$2"
  build=$(realpath -e -- "$2")
  shift 2
  run --bind "$src" --bind "$build" -- sh -c '
      src=$1 build=$2 jobs=$3
      shift 3
      cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRAWYUV_BUILD_TESTS=OFF \
            -DRAWYUV_SANITIZE=OFF "$@" > "$build/configure.log" ||
        { cat "$build/configure.log"; exit 1; }
      cmake --build "$build" -j "$jobs"' sh "$src" "$build" "${JOBS:-$(nproc)}" "$@"
}

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo > /dev/null || die "needs root (chroot and mounts), and there is no sudo"
  exec sudo --preserve-env "$0" "$@"
fi

case "${1:-}" in
  ensure) shift; [ $# -eq 0 ] || die "ensure takes no arguments"; ensure ;;
  run) shift; run "$@" ;;
  build) shift; build "$@" ;;
  path) chroot_dir ;;
  __mounted) shift; mounted "$@" ;;
  *) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0" | head -n 24 >&2; exit 2 ;;
esac
