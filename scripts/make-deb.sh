#!/usr/bin/env bash
# Builds the Debian package gimp-plugin-raw-yuv-422 of this tree with
# Debian's own tools (dpkg-buildpackage, debhelper and the folder
# packaging/debian/, copied into place in a copy of the tree), for each
# Debian asked, and checks it with that Debian's lintian:
#   bookworm  Debian 12, GIMP 2.10: on this machine, which must be Debian 12
#   trixie    Debian 13, GIMP 3: in a throwaway overlay of the project's
#             GIMP 3 chroot (scripts/debian-system.sh), which gets help2man
#             there for the manual pages, and build-essential, which the
#             build dependencies check asks for (its compiler and make are
#             there already)
#
#   scripts/make-deb.sh [--out DIR] [bookworm|trixie]...   (default: both, into out/deb)
#
# DIR/SUITE/ gets the package, its .buildinfo and .changes, and lintian's
# report in lintian.txt; the copy of the tree is built in DIR/SUITE/src.
# Fails when the build fails or lintian reports an error. The version is
# CMake's project version (CMakeLists.txt), with +deb12 or +deb13 after it
# so that the two packages of one release differ and Debian 13's is the
# newer.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly TREE=$PWD
program=$(basename "$0")
die() { echo "$program: $*" >&2; exit 2; }

out=out/deb
suites=()
while [ $# -gt 0 ]; do
  case "$1" in
    --out) [ $# -ge 2 ] || die "--out needs a folder"; out=$2; shift 2 ;;
    bookworm | trixie) suites+=("$1"); shift ;;
    *) die "usage: $program [--out DIR] [bookworm|trixie]..." ;;
  esac
done
[ ${#suites[@]} -gt 0 ] || suites=(bookworm trixie)
mkdir -p "$out"
out=$(realpath -- "$out")
jobs=${JOBS:-$(nproc)}

version=$(sed -n 's/^project(file-raw-yuv-422 VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no project(file-raw-yuv-422 VERSION x.y.z ...) in CMakeLists.txt"

# The tree as it is now, tracked and new files alike, without what git
# ignores (build folders, out/).
copy_tree() {
  local to=$1
  mkdir -p "$to"
  if git -C "$TREE" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git -C "$TREE" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
      tar --null -T - -cf - | tar -xf - -C "$to"
  else
    tar --exclude='./build*' --exclude=./out -cf - . | tar -xf - -C "$to"
  fi
  cp -a packaging/debian "$to/debian"
}

# The changelog's newest entry takes the version and the suite.
stage() {
  local suite=$1 debian_version=$2 folder=$out/$1
  rm -rf -- "$folder"
  copy_tree "$folder/src"
  sed -i -e "1s/@VERSION@/$version+deb$debian_version/" -e "1s/@DISTRIBUTION@/$suite/" \
    "$folder/src/debian/changelog"
}

# What both Debians run inside the copy: the build, then lintian on the
# package (errors fail, warnings are shown and kept; docs/packaging.md
# explains each).
readonly BUILD_AND_CHECK='
  cd "$1/src" &&
  DEB_BUILD_OPTIONS="parallel=$2 noautodbgsym" dpkg-buildpackage -b -us -uc > ../build.log 2>&1 ||
    { tail -n 40 ../build.log; echo "dpkg-buildpackage failed (log: $1/build.log)"; exit 1; }
  cd .. &&
  status=0 &&
  lintian --fail-on error --tag-display-limit 0 ./*.deb > lintian.txt 2>&1 || status=$?
  grep -v "^N: " lintian.txt | grep -v "running with root privileges" || true
  exit $status'

build_bookworm() {
  . /etc/os-release
  [ "${VERSION_CODENAME:-}" = bookworm ] ||
    die "the Debian 12 package is built on Debian 12; this machine is ${PRETTY_NAME:-unknown}"
  stage bookworm 12
  sh -c "$BUILD_AND_CHECK" sh "$out/bookworm" "$jobs"
}

build_trixie() {
  stage trixie 13
  scripts/debian-system.sh run trixie --bind "$out/trixie" -- sh -c '
      export DEBIAN_FRONTEND=noninteractive
      { apt-get update -qq && apt-get install -y -qq build-essential help2man; } > /tmp/apt.log 2>&1 ||
        { cat /tmp/apt.log; echo "could not install build-essential and help2man"; exit 1; }
      '"$BUILD_AND_CHECK" sh "$out/trixie" "$jobs"
}

for suite in "${suites[@]}"; do
  start=$(date +%s)
  echo "Building the $suite package ..."
  "build_$suite"
  for deb in "$out/$suite"/*.deb; do
    echo "$deb ($(du -k "$deb" | cut -f1) KiB, $(( $(date +%s) - start )) s)"
  done
done
