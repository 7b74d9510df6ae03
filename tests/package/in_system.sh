#!/usr/bin/env bash
# Inside a throwaway clean Debian (tests/package/package_test.sh runs it):
# installs the package with apt, uses what it installed as a user would,
# purges it. Everything it finds goes into WORK for the host to judge; it
# fails itself only when a step cannot run at all.
#
#   in_system.sh DEB WORK gimp2|gimp3 [tools] [desktop] [viewers]
#
# With viewers, WORK/viewer-debs/ holds the viewers' loader packages, which
# are installed and purged with DEB, and WORK/viewers/ the pictures the
# viewers' loaders are held against the plug-in with.
# WORK holds the fixtures of package_fixtures, the Scheme helpers of the
# GIMP tests and the build's gimp-session program. It gets:
#   before.txt, after.txt     the system's files (and the desktop caches'
#                             and /etc's contents) with the package's
#                             dependencies installed, before the package
#                             and after its purge
#   packages-clean.txt, packages-before.txt, packages-installed.txt
#                             what dpkg had installed: on the clean system,
#                             with the dependencies, with the package
#   simulated.txt             what apt would install for the package
#   package-files.txt         dpkg -L of the package
#   loaded.ppm, exported.422  GIMP's load of picture.422 by extension, its
#                             export of export-source.ppm as a 2 x 2 matrix
#   profile/                  that GIMP's profile (gimp-session --profile)
#   tools: converted.png, convert-version.txt, converted-free.ppm and
#          converted-gimp.ppm (the direct engine's and --gimp 2|3's)
#   desktop: thumbnail.png, filetype-generic.txt and filetype-gnome.txt
#            (xdg-mime query filetype, without a desktop and in GNOME's)
#   glycin: glycin/ with the cases of glycin_check.py, GIMP's load of each
#           (NAME-gimp.ppm), glycin's (NAME-glycin.ppm) and report.txt;
#           loupe/ with Loupe's screens and titles (loupe_check.sh)
#   viewers: viewer-files.txt (dpkg -L of the loaders' packages),
#            loaders-cache.txt (what Debian's trigger wrote into
#            loaders.cache about image/x-yuv422), viewers/gimp/NAME.ppm
#            (the plug-in's load through yuv422-convert --gimp),
#            viewers/NAME.{gdk-file,gdk-stream,qt}.ppm and
#            viewers/viewers-info.txt (viewer_check.py), thumbnail-gdk.png
#            (gdk-pixbuf-thumbnailer)
set -euo pipefail

deb=$1 work=$2 host=$3
shift 3
parts=" $* "
readonly PACKAGE=gimp-plugin-raw-yuv-422
viewer_debs=()
case "$parts" in *" viewers "*) viewer_debs=("$work"/viewer-debs/*.deb) ;; esac
viewer_packages=()
for viewer_deb in "${viewer_debs[@]}"; do viewer_packages+=("$(dpkg-deb -f "$viewer_deb" Package)"); done
export DEBIAN_FRONTEND=noninteractive
log=$work/apt.log

step() { echo "-- $*" >> "$log"; }

snapshot() {
  # Everything on the system's own file system but what apt, dpkg's logs
  # and the caches hold, and this check's folder.
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run \
                  -o -path /var/cache -o -path /var/lib/apt -o -path /var/log \) -prune \
       -o -print | LC_ALL=C sort
  # What the triggers of the MIME database, the desktop entries and
  # gdk-pixbuf's loaders rewrite,
  # and the configuration, by content.
  find /usr/share/mime /usr/share/applications /etc /usr/lib/*/gdk-pixbuf-2.0 -xdev -type f \
       -print0 2>/dev/null |
    LC_ALL=C sort -z | xargs -0 -r sha256sum
}

installed() { dpkg-query -W -f '${Package}\n' | LC_ALL=C sort; }

step "apt-get update"
apt-get update -qq >> "$log" 2>&1
# The check's own clients, not the package's: xdg-mime, and what it asks
# without a desktop (mimetype of File::MimeInfo) and in GNOME's (gio).
case "$parts" in *" desktop "*)
  step "the check's tools"
  apt-get install -y -qq xdg-utils libfile-mimeinfo-perl libglib2.0-bin >> "$log" 2>&1 ;;
esac
# glycin's own API for Python, its sandbox, Loupe under Xvfb.
case "$parts" in *" glycin "*)
  step "the check's glycin clients"
  apt-get install -y -qq gir1.2-gly-1 python3-gi bubblewrap loupe xvfb xdotool x11-apps \
    dbus-daemon >> "$log" 2>&1 ;;
esac
# The viewers' own frameworks as a program uses them: GdkPixbuf from
# Python, gdk-pixbuf-thumbnailer, and PyQt of the Qt the package is for.
case "$parts" in *" viewers "*)
  step "the viewers' check tools"
  pyqt=python3-pyqt5
  [ "$host" = gimp3 ] && pyqt=python3-pyqt6
  apt-get install -y -qq python3-gi gir1.2-gdkpixbuf-2.0 libgdk-pixbuf2.0-bin "$pyqt" >> "$log" 2>&1
  # The viewers themselves and a display to show them on: eog and Gwenview
  # on both, Ristretto on Debian 13 (Debian 12's asks libmagic, which
  # knows no headerless picture).
  gui_viewers=(eog gwenview)
  [ "$host" = gimp3 ] && gui_viewers+=(ristretto)
  gui_viewers+=(dolphin)
  step "the viewers: ${gui_viewers[*]}"
  # Dolphin's thumbnails come from kio-extras' thumbnailers.
  apt-get install -y -qq "${gui_viewers[@]}" kio-extras xvfb xdotool x11-apps dbus >> "$log" 2>&1 ;;
esac

# What `apt install ./PACKAGE.deb` would install on this clean system
# (simulated), then the dependencies alone, exactly as the package names
# them, so that the file lists before the install and after the purge may
# differ in nothing.
installed > "$work/packages-clean.txt"
step "apt-get install --simulate $deb"
apt-get install -s "$deb" "${viewer_debs[@]}" > "$work/simulated.txt" 2>> "$log"
step "the package's dependencies"
apt-get satisfy -y -qq "$(dpkg-deb -f "$deb" Depends)" >> "$log" 2>&1
# The loaders' own, less the plug-in's package they name.
for viewer_deb in "${viewer_debs[@]}"; do
  apt-get satisfy -y -qq "$(dpkg-deb -f "$viewer_deb" Depends | sed "s/$PACKAGE ([^)]*), //")" \
    >> "$log" 2>&1
done
installed > "$work/packages-before.txt"
snapshot > "$work/before.txt"

step "apt-get install $deb"
apt-get install -y "$deb" "${viewer_debs[@]}" >> "$log" 2>&1
installed > "$work/packages-installed.txt"
dpkg -L "$PACKAGE" > "$work/package-files.txt"
[ ${#viewer_packages[@]} -eq 0 ] || dpkg -L "${viewer_packages[@]}" > "$work/viewer-files.txt"

# As a user: a home of its own, in the run's /tmp.
export HOME=/tmp/user
mkdir -p "$HOME"
cd "$work"

gimp_loads=
case "$parts" in *" glycin "*)
  python3 "$work/glycin_check.py" make-cases "$work/glycin"
  for case in "$work"/glycin/*.422; do
    case "$case" in */refused-*) continue ;; esac
    gimp_loads+="(rawyuv-file-load-and-export \"$case\" \"${case%.422}-gimp.ppm\")"$'\n'
  done ;;
esac

step "GIMP"
cat > check.scm <<EOF
(load "$work/prelude.scm")
(load "$work/$host.scm")
(rawyuv-file-load-and-export "$work/picture.422" "$work/loaded.ppm")
(rawyuv-save-call RUN-NONINTERACTIVE (rawyuv-open-ppm "$work/export-source.ppm")
                  "$work/exported.422" 0 2 2)
$gimp_loads
EOF
# No plug-in in the profile: GIMP finds the packaged one in its own folder.
# The profile is kept for its pluginrc, where GIMP notes the help domain
# the plug-in registered.
./gimp-session --host "$host" --timeout 600 --profile "$work/profile" -s "$work/check.scm" \
  > gimp.log 2>&1 || true

case "$parts" in *" tools "*)
  step "converter"
  yuv422-convert --version > convert-version.txt 2>&1 || true
  yuv422-convert -o "$work/converted.png" -- "$work/picture.422" > convert.log 2>&1 || true
  # Both engines, the GIMP one with the packaged plug-in, which the
  # converter finds and starts GIMP for by itself.
  yuv422-convert -o "$work/converted-free.ppm" -- "$work/picture.422" >> convert.log 2>&1 || true
  yuv422-convert --gimp "${host#gimp}" -o "$work/converted-gimp.ppm" -- "$work/picture.422" \
    > convert-gimp.log 2>&1 || true ;;
esac

case "$parts" in *" desktop "*)
  step "thumbnailer and MIME type"
  yuv422-thumbnailer -s 128 "$work/picture.422" "$work/thumbnail.png" > thumbnailer.log 2>&1 || true
  XDG_CURRENT_DESKTOP= xdg-mime query filetype "$work/picture.422" > filetype-generic.txt 2>&1 || true
  XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/picture.422" > filetype-gnome.txt 2>&1 || true ;;
esac

case "$parts" in *" glycin "*)
  step "glycin and Loupe"
  python3 "$work/glycin_check.py" load "$work/glycin" > glycin.log 2>&1 || true
  python3 "$work/glycin_check.py" make-folder "$work/loupe"
  bash "$work/loupe_check.sh" "$work/loupe" 1-red.422 "$work/loupe" || true ;;
esac

case "$parts" in *" viewers "*)
  step "the viewers' loaders"
  grep -h -A 3 'yuv422' /usr/lib/*/gdk-pixbuf-2.0/2.10.0/loaders.cache > loaders-cache.txt 2>&1 || true
  # The plug-in's load of each picture, then the viewers' loads of them.
  yuv422-convert --gimp "${host#gimp}" --outdir "$work/viewers/gimp" --format ppm -- \
    "$work"/viewers/*.422 > viewers.log 2>&1 || true
  /usr/bin/python3 "$work/viewer_check.py" "$work/viewers" "$work"/viewers/*.422 >> viewers.log 2>&1 || true
  gdk-pixbuf-thumbnailer -s 128 "$work/picture.422" "$work/thumbnail-gdk.png" >> viewers.log 2>&1 || true
  step "the viewers on a display"
  mkdir -p "$work/gui" "$work/screens"
  for picture in first second; do
    yuv422-convert --encode -o "$work/gui/$picture.422" -- "$work/gui-source/$picture.ppm" \
      >> viewers.log 2>&1 || true
  done
  # Dolphin's thumbnails: on Debian 12 through Qt's plug-in (KIO 5 reads
  # no .thumbnailer entries); on 13 through the thumbnailer's entry, Qt's
  # plug-in moved aside meanwhile so that it cannot be what made them.
  without=
  [ "$host" = gimp3 ] && without=$(grep '/libqyuv422\.so$' "$work/viewer-files.txt" || true)
  DOLPHIN_WITHOUT=$without \
    dbus-run-session -- bash "$work/viewer_gui.sh" "$work/screens" "$work/gui" "${gui_viewers[@]}" \
    >> viewers.log 2>&1 || true ;;
esac

step "apt-get purge $PACKAGE ${viewer_packages[*]}"
cd /
apt-get purge -y "$PACKAGE" "${viewer_packages[@]}" >> "$log" 2>&1
snapshot > "$work/after.txt"
