#!/usr/bin/env bash
# Installs the Debian packages that building, testing and `make run` need,
# when any of them is missing. Safe to run again: it does nothing when all
# are there.
#
#   scripts/install-deps.sh          the build, the tests, make run
#   scripts/install-deps.sh bench    also what `make bench` needs: the row
#                                    codec benchmark's comparison points
#                                    (libyuv, swscale), gnuplot, time, and
#                                    FFmpeg for the batch benchmark, and
#                                    gdk-pixbuf-thumbnailer as the peer of
#                                    the thumbnailer
#   scripts/install-deps.sh fuzz     also what `make fuzz` needs: clang 14
#                                    and its libFuzzer and sanitizer runtimes
#   scripts/install-deps.sh soak     also what `make soak` needs: time
#   scripts/install-deps.sh valgrind also what `make valgrind` needs
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3  # the build (python3 makes the help page)
  gimp libgimp2.0-dev                # the host and its plug-in API
  gtk2-engines-pixbuf                # the engine GIMP 2.10's theme names (else every GTK 2 window warns)
  libglib2.0-dev                     # threads and files of the format core
  libgtest-dev googletest            # unit and integration tests
  xvfb xdotool imagemagick libx11-dev  # dialog tests: a private display, keys, screen pictures
  debootstrap                        # the Debian 13 chroot with GIMP 3 (scripts/gimp3-chroot.sh)
  libpng-dev libspng-dev libdeflate-dev zlib1g-dev libtiff-dev libjpeg-dev
                                     # the picture files of the GIMP-free tools
  ffmpeg                             # reads the converter's video stream back in its tests
  exfatprogs exfat-fuse              # a camera card's exFAT, folding case, for the converter's tests
  gir1.2-gnomedesktop-3.0 python3-gi bubblewrap shared-mime-info desktop-file-utils xdg-utils
                                     # the desktop's own clients: thumbnail factory, MIME, GIO
  debhelper dpkg-dev fakeroot lintian  # the Debian packages and their checks
  help2man                           # the packages' manual pages, from the programs' --help
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin qtbase5-dev
                                     # the image viewers' loaders, gdk-pixbuf-thumbnailer
)

for group in "$@"; do
  case "$group" in
    # Comparison points of the row-codec benchmark, the plot, the
    # plug-in's peak memory under /usr/bin/time, FFmpeg as the timing peer
    # of the converter, gdk-pixbuf's thumbnailer as the thumbnailer's, and
    # bc for the converter bench's ratios.
    bench) packages+=(libyuv-dev libswscale-dev gnuplot-nox time ffmpeg libgdk-pixbuf2.0-bin bc) ;;
    # libFuzzer and the AddressSanitizer and UBSan runtimes of clang 14.
    fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    # The plug-in processes' peak memory in the soak.
    soak) packages+=(time) ;;
    # The leak check that runs the plug-in under memcheck.
    valgrind) packages+=(valgrind) ;;
    *) echo "install-deps.sh: unknown group '$group' (known: bench fuzz soak valgrind)" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
