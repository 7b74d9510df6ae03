#!/usr/bin/env bash
# What `cmake --install --component viewers` (make install's
# scripts/install-viewers.sh, and the packages' rules) puts where: the
# loaders in the frameworks' own system folders, whatever the prefix, and
# nothing else.
#
#   install_test.sh BUILD-DIR [pixbuf] [qt5|qt6]
set -euo pipefail
build=$(realpath -- "$1")
shift
destdir=$(mktemp -d)
trap 'rm -rf "$destdir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$destdir cmake --install "$build" --component viewers > /dev/null
expected=()
for loader in "$@"; do
  case "$loader" in
    pixbuf) expected+=("$(pkg-config --variable gdk_pixbuf_moduledir gdk-pixbuf-2.0)/libpixbufloader-yuv422.so") ;;
    qt5) expected+=("$(pkg-config --variable libdir Qt5Core)/qt5/plugins/imageformats/libqyuv422.so") ;;
    qt6) expected+=("$(pkg-config --variable libdir Qt6Core)/qt6/plugins/imageformats/libqyuv422.so") ;;
  esac
done
found=$(cd "$destdir" && find . -type f | sed 's|^\.||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[ "$found" = "$wanted" ] || fail "the viewers' install put '$found', not '$wanted'"
echo "viewers' install: $found"
