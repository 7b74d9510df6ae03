#!/usr/bin/env bash
# The Debian package of this tree, built and checked in a clean Debian:
# scripts/make-deb.sh builds it (lintian errors fail), in_system.sh installs
# it with apt in a throwaway overlay of the suite's system
# (scripts/debian-system.sh: a bare Debian 12, or the Debian 13 GIMP 3
# chroot), and this script judges what it found there:
#   - apt would install the package on the clean system with what its
#     dependencies pull in, installed the package and nothing else once
#     those were there, and it carries the plug-in in GIMP's plug-in folder, the README,
#     the copyright file, the changelog and, for each part the tree builds,
#     its files (PARTS: tools, desktop, glycin, viewers); no file of it holds the build's path;
#   - GIMP loaded the .422 through the packaged plug-in and exported one,
#     both byte for byte what the GIMP tests expect (package_fixtures), and
#     the help page is in the package where the plug-in registered it
#     (GIMP's pluginrc);
#   - tools: the converter's PNG holds the same pixels, its --gimp 2|3
#     engine (the packaged plug-in, found by the converter itself, which
#     starts GIMP with no launcher beside it) writes the direct engine's pixels byte
#     for byte, --version prints CMake's project version;
#   - desktop: the thumbnailer's PNG has the asked size, xdg-mime reports
#     image/x-yuv422 without a desktop and in GNOME's;
#   - glycin (Debian 13): glycin's own API, with its bubblewrap sandbox,
#     loads each case of glycin_check.py with GIMP's pixels byte for byte,
#     by both of glycin's routes to the loader (sniffed text/plain, the
#     name's image/x-yuv422), and refuses a length that fits no geometry
#     saying why; Loupe shows the first .422 of a folder under Xvfb and
#     the next one after the Right key (loupe_check.sh);
#   - viewers: the loaders' packages (gdk-pixbuf's, Qt's) carry their
#     loaders in the frameworks' folders, Debian's trigger listed the
#     gdk-pixbuf module in loaders.cache, and over a table of geometries
#     the pixels that GdkPixbuf (a whole file, and a stream as eog feeds
#     it) and QImageReader give equal the plug-in's load in GIMP byte for
#     byte, the size queries answer the guessed size, and
#     gdk-pixbuf-thumbnailer makes a thumbnail;
#   - lintian: no error (make-deb.sh), and each warning it gives is
#     explained in docs/packaging.md;
#   - after apt purge, the file lists (and the MIME and desktop caches)
#     are those from before the install.
#
#   package_test.sh bookworm|trixie OUT FIXTURES-TOOL LAUNCHER [PARTS]...
#
# LAUNCHER is the build's gimp-session, which starts the GIMP check.
#
# OUT gets the package (OUT/SUITE/) and what the check saw (OUT/SUITE-check/).
set -euo pipefail

[ $# -ge 4 ] || { echo "usage: package_test.sh bookworm|trixie OUT FIXTURES-TOOL LAUNCHER [PARTS]..." >&2; exit 2; }
suite=$1 out=$2 fixtures=$3 launcher=$4
shift 4
parts=("$@")
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
case "$suite" in
  bookworm) host=gimp2 ;;
  trixie) host=gimp3 ;;
  *) echo "package_test.sh: unknown suite $suite" >&2; exit 2 ;;
esac
has_part() { [[ " ${parts[*]} " == *" $1 "* ]]; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start=$(date +%s)
"$tree/scripts/make-deb.sh" --out "$out" "$suite"
mkdir -p "$out"
out=$(cd "$out" && pwd)
debs=("$out/$suite"/gimp-plugin-raw-yuv-422_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package in $out/$suite"; exit 1; }
deb=${debs[0]}
viewer_debs=()
if has_part viewers; then
  viewer_debs=("$out/$suite"/pixbuf-loader-raw-yuv-422_*.deb "$out/$suite"/qt-image-plugin-raw-yuv-422_*.deb)
  for viewer_deb in "${viewer_debs[@]}"; do
    [ -f "$viewer_deb" ] || { echo "FAIL: no $(basename "$viewer_deb") in $out/$suite"; exit 1; }
  done
fi
packages=$( { echo gimp-plugin-raw-yuv-422
              for viewer_deb in "${viewer_debs[@]}"; do dpkg-deb -f "$viewer_deb" Package; done; } |
            LC_ALL=C sort | tr '\n' ' ')
built=$(date +%s)

# No path of the build in what the package installs (the tree was built in
# OUT/SUITE/src): the installed programs find their parts from their own place.
unpacked=$(mktemp -d)
for package_deb in "$deb" "${viewer_debs[@]}"; do dpkg-deb -x "$package_deb" "$unpacked"; done
built_in=$(grep -rlaF "$out/$suite/src" "$unpacked" | sed "s|^$unpacked||" | tr '\n' ' ' || true)
rm -rf -- "$unpacked"
[ -z "$built_in" ] || fail "the build's path $out/$suite/src is in the package's $built_in"

while read -r tag; do
  grep -q -- "\`$tag\`" "$tree/docs/packaging.md" ||
    fail "lintian's warning $tag is not explained in docs/packaging.md"
done < <(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' "$out/$suite/lintian.txt" | sort -u)

work=$out/$suite-check
rm -rf -- "$work"
mkdir -p "$work"
"$fixtures" write "$work"
cp "$tree"/tests/integration/scheme/{prelude,gimp2,gimp3}.scm "$launcher" \
   "$here/in_system.sh" "$here/glycin_check.py" "$here/loupe_check.sh" \
   "$here/viewer_check.py" "$here/viewer_gui.sh" "$deb" "$work/"
# The viewers' table: a single camera size, HiRes matrices, a 16:9 shape
# (name | bytes | the guessed size).
viewer_table=(
  "full-hd   | 4147200  | 1920 1080"
  "hires-2x2 | 16588800 | 3840 2160"
  "hires-5x5 | 15360000 | 3200 2400"
  "shape     | 2880000  | 1600 900"
)
. "$here/../support/seeded_bytes.sh"
if has_part viewers; then
  mkdir -p "$work/viewer-debs" "$work/viewers"
  cp "${viewer_debs[@]}" "$work/viewer-debs/"
  cp "$work/picture.422" "$work/viewers/picture.422"
  for entry in "${viewer_table[@]}"; do
    IFS='|' read -r name bytes _ <<< "$entry"
    seeded_bytes "$work/viewers/$(echo $name).422" $bytes
  done
  # The viewers' pictures, 1920 x 1080: red left and blue right, then green
  # left and yellow right, each under 8 black rows. Ristretto asks libmagic
  # first and believes any type it gives but application/octet-stream: the
  # bytes of these colours alone it takes for text/plain.
  mkdir -p "$work/gui-source"
  python3 - "$work/gui-source" <<'EOF'
import sys
def ppm(name, left, right):
    row = bytes(left) * 960 + bytes(right) * 960
    with open(f'{sys.argv[1]}/{name}.ppm', 'wb') as f:
        f.write(b'P6\n1920 1080\n255\n' + bytes(1920 * 3 * 8) + row * 1072)
ppm('first', (230, 20, 20), (20, 20, 230))
ppm('second', (20, 200, 20), (230, 230, 20))
EOF
fi
# glycin's sandbox is bubblewrap, which a chroot refuses: the system is
# entered with bubblewrap too.
enter=chroot
has_part glycin && enter=bwrap
RAWYUV_ENTER=$enter "$tree/scripts/debian-system.sh" run "$suite" --bind "$work" -- \
  bash "$work/in_system.sh" "$work/$(basename "$deb")" "$work" "$host" "${parts[@]}" ||
  { tail -n 30 "$work/apt.log"; echo "FAIL: the check could not run in $suite (log: $work/apt.log)"; exit 1; }

# apt: on the clean system, the package and what it pulls in; then the
# package alone once its dependencies were there.
simulated=$(sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$work/simulated.txt" | LC_ALL=C sort | tr '\n' ' ')
pulled=$( { comm -13 "$work/packages-clean.txt" "$work/packages-before.txt"
            echo "$packages" | tr ' ' '\n' | grep .; } | LC_ALL=C sort | tr '\n' ' ')
[ "$simulated" = "$pulled" ] ||
  fail "apt install of the package on the clean system would install '$simulated'," \
       "its dependencies and it are '$pulled'"
added=$(comm -13 "$work/packages-before.txt" "$work/packages-installed.txt" | tr '\n' ' ')
[ "$added" = "$packages" ] ||
  fail "apt installed '$added' with the dependencies there, not the packages alone ($packages)"

# What the package holds.
files=$work/package-files.txt
expect_file() {  # PATTERN WHAT: some file of the package matches PATTERN
  grep -Eq "$1" "$files" || fail "the package has no $2 ($1)"
}
expect_file '/gimp/[23]\.0/plug-ins/file-raw-yuv-422/file-raw-yuv-422$' "plug-in in GIMP's plug-in folder"
# The help page where the plug-in registers it: GIMP's pluginrc names the
# folder of its help domain.
help_uri=$(sed -n 's|.*(help-def "file-raw-yuv-422" "file://\([^"]*\)").*|\1|p' \
             "$work/profile/profile/pluginrc" 2>/dev/null || true)
if [ -z "$help_uri" ]; then
  fail "GIMP noted no help domain of the plug-in (log: $work/gimp.log)"
else
  for page in en/gimp-help.xml en/index.html; do
    grep -qxF "$help_uri/$page" "$files" ||
      fail "the package has no help page $help_uri/$page, where the plug-in registers its help"
  done
fi
expect_file '^/usr/share/doc/gimp-plugin-raw-yuv-422/README\.md\.gz$' README
expect_file '^/usr/share/doc/gimp-plugin-raw-yuv-422/copyright$' "copyright file"
expect_file '^/usr/share/doc/gimp-plugin-raw-yuv-422/changelog\.gz$' changelog
if has_part tools; then
  expect_file '^/usr/bin/yuv422-convert$' converter
  expect_file '^/usr/share/man/man1/yuv422-convert\.1\.gz$' "manual page of the converter"
  # The converter starts GIMP itself: no helper of it in libexec (glycin's
  # loader lives there, in glycin's own folder).
  ! grep -v '^/usr/libexec/glycin-loaders\(/\|$\)' "$files" | grep -q '^/usr/libexec/' ||
    fail "the package has programs in libexec: $(grep -v '^/usr/libexec/glycin-loaders\(/\|$\)' "$files" | grep '^/usr/libexec/')"
fi
if has_part desktop; then
  expect_file '^/usr/bin/yuv422-thumbnailer$' thumbnailer
  expect_file '^/usr/share/man/man1/yuv422-thumbnailer\.1\.gz$' "manual page of the thumbnailer"
  expect_file '^/usr/share/mime/packages/[^/]+\.xml$' "MIME type"
  expect_file '^/usr/share/thumbnailers/[^/]+\.thumbnailer$' ".thumbnailer entry"
  expect_file '^/usr/share/applications/[^/]+\.desktop$' "desktop entry"
fi

if has_part viewers; then
  vfiles=$work/viewer-files.txt
  grep -Eq '^/usr/lib/[^/]+/gdk-pixbuf-2\.0/2\.10\.0/loaders/libpixbufloader-yuv422\.so$' "$vfiles" ||
    fail "pixbuf-loader-raw-yuv-422 has no module in gdk-pixbuf's loaders folder"
  qt_major=5
  [ "$suite" = trixie ] && qt_major=6
  grep -Eq "^/usr/lib/[^/]+/qt$qt_major/plugins/imageformats/libqyuv422\.so\$" "$vfiles" ||
    fail "qt-image-plugin-raw-yuv-422 has no plug-in in Qt $qt_major's imageformats folder"
  grep -q '"image/x-yuv422"' "$work/loaders-cache.txt" ||
    fail "Debian's trigger did not list the module in loaders.cache: $(head -c 300 "$work/loaders-cache.txt")"
  viewer_sizes=("picture | 0 | 2048 1360" "${viewer_table[@]}")
  for entry in "${viewer_sizes[@]}"; do
    IFS='|' read -r name _ size <<< "$entry"
    name=$(echo $name) size=$(echo $size)
    expected=$work/viewers/gimp/$name.ppm
    [ -f "$expected" ] || { fail "GIMP did not load viewers/$name.422 (log: $work/viewers.log)"; continue; }
    for way in gdk-file gdk-stream qt; do
      actual=$work/viewers/$name.$way.ppm
      if [ ! -f "$actual" ]; then
        fail "$name: the $way load gave no picture (log: $work/viewers.log)"
      elif ! "$fixtures" same-pixels "$expected" "$actual" > /dev/null; then
        fail "$name: the $way load's pixels differ from the plug-in's in GIMP"
      fi
    done
    for query in gdk-info qt-size; do
      grep -qxF "$name $query $size" "$work/viewers/viewers-info.txt" 2>/dev/null ||
        fail "$name: $query did not say $size"
    done
  done
  "$fixtures" same-pixels "$work/picture.ppm" "$work/viewers/gimp/picture.ppm" > /dev/null ||
    fail "GIMP's load of picture.422 through yuv422-convert --gimp differs from the expected pixels"
  size=$(identify -format '%m %w %h' "$work/thumbnail-gdk.png" 2>/dev/null || true)
  [ "$size" = "PNG 128 85" ] ||
    fail "gdk-pixbuf-thumbnailer's thumbnail is '$size', not a PNG of 128 x 85 (log: $work/viewers.log)"

  # Each viewer on the display: its window names first.422 and shows its
  # halves (sampled at a quarter and three quarters across the screen,
  # halfway down); eog's Right shows second.422.
  colour_at() {  # colour_at SCREEN.png X Y: "R G B"
    convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null |
      sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
  }
  near() {  # near "R G B" R G B: within 60 of each
    local a=($1)
    [ ${#a[@]} -eq 3 ] && (( ${a[0]} - $2 < 60 && $2 - ${a[0]} < 60 && ${a[1]} - $3 < 60 &&
                              $3 - ${a[1]} < 60 && ${a[2]} - $4 < 60 && $4 - ${a[2]} < 60 ))
  }
  gui_viewers=(eog gwenview)
  [ "$suite" = trixie ] && gui_viewers+=(ristretto)
  shots=("${gui_viewers[@]}" eog-next)
  # Dolphin's thumbnail of first.422: Qt's plug-in through kio-extras on
  # Debian 12, yuv422-thumbnailer through its .thumbnailer entry on 13.
  thumbnail=$work/screens/dolphin-thumbnail.png
  if [ -f "$thumbnail" ]; then
    size=$(identify -format '%w %h' "$thumbnail" 2>/dev/null || true)
    seen_left=$(colour_at "$thumbnail" $(( ${size% *} / 4 )) $(( ${size#* } / 2 )))
    seen_right=$(colour_at "$thumbnail" $(( ${size% *} * 3 / 4 )) $(( ${size#* } / 2 )))
    near "$seen_left" 230 20 20 && near "$seen_right" 20 20 230 ||
      fail "Dolphin's thumbnail of first.422 ($size) shows ($seen_left) and ($seen_right), not red and blue"
    # KIO's, not another factory's.
    maker=$(identify -verbose "$thumbnail" 2>/dev/null | sed -n 's/^ *Software: //p')
    [[ "$maker" == *KDE* ]] || fail "the thumbnail of first.422 is not KIO's but '$maker''s"
  else
    fail "Dolphin made no thumbnail of first.422 (log: $work/screens/gui.log)"
  fi
  for shot in "${shots[@]}"; do
    picture=first left="230 20 20" right="20 20 230"
    [ "$shot" = eog-next ] && picture=second left="20 200 20" right="230 230 20"
    screen=$work/screens/$shot.xwd
    if [ ! -s "$screen" ]; then
      fail "$shot: no screen taken (log: $work/screens/gui.log)"
      continue
    fi
    convert "$screen" "$work/screens/$shot.png" 2>/dev/null
    grep -q "$picture" "$work/screens/$shot.title" ||
      fail "$shot: the window is named '$(cat "$work/screens/$shot.title")', not after $picture.422"
    seen_left=$(colour_at "$work/screens/$shot.png" 320 400)
    seen_right=$(colour_at "$work/screens/$shot.png" 960 400)
    near "$seen_left" $left && near "$seen_right" $right ||
      fail "$shot: the screen shows ($seen_left) and ($seen_right), not $picture.422's ($left) and ($right)" \
           "(screen: $work/screens/$shot.png)"
  done
fi

# GIMP, through the packaged plug-in.
if [ -f "$work/loaded.ppm" ]; then
  "$fixtures" same-pixels "$work/picture.ppm" "$work/loaded.ppm" ||
    fail "GIMP's load through the packaged plug-in differs from the expected pixels"
else
  fail "GIMP did not load picture.422 through the packaged plug-in (log: $work/gimp.log)"
fi
cmp -s "$work/export-expected.422" "$work/exported.422" ||
  fail "the packaged plug-in's export differs from the expected bytes, or is missing (log: $work/gimp.log)"

if has_part tools; then
  version=$(sed -n 's/^project(file-raw-yuv-422 VERSION \([0-9][0-9.]*\) .*/\1/p' "$tree/CMakeLists.txt")
  grep -q "$version" "$work/convert-version.txt" ||
    fail "yuv422-convert --version does not say $version: $(head -c 200 "$work/convert-version.txt")"
  if convert "$work/converted.png" "$work/converted.ppm" 2>/dev/null; then
    "$fixtures" same-pixels "$work/picture.ppm" "$work/converted.ppm" ||
      fail "the converter's PNG differs from the expected pixels"
  else
    fail "the converter wrote no readable PNG (log: $work/convert.log)"
  fi
  if [ -f "$work/converted-gimp.ppm" ] && [ -f "$work/converted-free.ppm" ]; then
    "$fixtures" same-pixels "$work/converted-free.ppm" "$work/converted-gimp.ppm" ||
      fail "the converter's --gimp ${host#gimp} PPM differs from its GIMP-free one"
  else
    fail "the converter wrote no PPM with both engines (logs: $work/convert.log, $work/convert-gimp.log)"
  fi
fi

if has_part desktop; then
  size=$(identify -format '%m %w %h' "$work/thumbnail.png" 2>/dev/null || true)
  # 2048 x 1360 with its longest side 128.
  [ "$size" = "PNG 128 85" ] ||
    fail "the thumbnail is '$size', not a PNG of 128 x 85 (log: $work/thumbnailer.log)"
  for desktop in generic gnome; do
    [ "$(cat "$work/filetype-$desktop.txt")" = image/x-yuv422 ] ||
      fail "xdg-mime query filetype ($desktop) says '$(cat "$work/filetype-$desktop.txt")', not image/x-yuv422"
  done
fi

if has_part glycin; then
  expect_file '^/usr/libexec/glycin-loaders/1\+/glycin-raw-yuv-422$' "glycin loader"
  expect_file '^/usr/share/glycin-loaders/1\+/conf\.d/[^/]+\.conf$' "glycin keyfile"
  report=$work/glycin/report.txt
  if [ ! -f "$report" ]; then
    fail "glycin loaded nothing (log: $work/glycin.log)"
  else
    # Every case as GIMP loads it through the packaged plug-in.
    for gimp in "$work"/glycin/*-gimp.ppm; do
      name=$(basename "$gimp" -gimp.ppm)
      if [ -f "$work/glycin/$name-glycin.ppm" ]; then
        "$fixtures" same-pixels "$gimp" "$work/glycin/$name-glycin.ppm" ||
          fail "glycin's load of $name.422 differs from GIMP's"
      else
        fail "glycin did not load $name.422: $(grep "^$name" "$report" | cut -f 3-)"
      fi
    done
    [ -n "$(ls "$work"/glycin/*-gimp.ppm 2>/dev/null)" ] || fail "GIMP loaded none of glycin's cases"
    # Both of glycin's routes: the sniffed text/plain, the name's type.
    for route in text/plain image/x-yuv422; do
      cut -f 2 "$report" | grep -qxF "$route" || fail "no case reached the loader as $route: $(cat "$report")"
    done
    grep -q $'^refused-4800-bytes\tERROR\t.*4,800 bytes fit no known picture geometry' "$report" ||
      fail "glycin's refusal of 4,800 bytes does not say why: $(grep '^refused' "$report")"
  fi
  # Loupe: the red picture shown, then the blue one after Right.
  titles=$work/loupe/loupe-titles.txt
  if [ -f "$work/loupe/loupe-next.xwd" ]; then
    grep -q 1-red "$titles" && tail -n 1 "$titles" | grep -q 2-blue ||
      fail "Loupe did not step from 1-red.422 to 2-blue.422: $(tr '\n' ' ' < "$titles")"
    convert "$work/loupe/loupe-first.xwd" "$work/loupe/loupe-first.png"
    convert "$work/loupe/loupe-next.xwd" "$work/loupe/loupe-next.png"
    # The middle of Loupe's window, where it shows the picture.
    X=0 Y=0 WIDTH=0 HEIGHT=0
    eval "$(grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$' "$work/loupe/loupe-window.txt")"
    middle="100x100+$((X + WIDTH / 2 - 50))+$((Y + HEIGHT / 2 - 50))"
    colour() { convert "$1" -crop "$middle" -resize 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*b)]' info:; }
    read -r red blue <<< "$(colour "$work/loupe/loupe-first.png")"
    [ "$red" -gt $((blue + 60)) ] || fail "Loupe's first screen is not the red picture (red $red, blue $blue)"
    read -r red blue <<< "$(colour "$work/loupe/loupe-next.png")"
    [ "$blue" -gt $((red + 60)) ] || fail "Loupe's next screen is not the blue picture (red $red, blue $blue)"
  else
    fail "Loupe showed no .422 (log: $work/loupe/loupe.log)"
  fi
fi

# The purge: nothing of the package left, nothing else changed.
if ! diff -u "$work/before.txt" "$work/after.txt" > "$work/purge.diff"; then
  fail "the system after apt purge differs from before the install:"
  grep '^[-+]/' "$work/purge.diff" | head -n 20
fi

echo "$suite: package $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) built in $((built - start)) s," \
     "checked in $(( $(date +%s) - built )) s; parts: plug-in ${parts[*]}"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed; what the system saw: $work"; exit 1; }
