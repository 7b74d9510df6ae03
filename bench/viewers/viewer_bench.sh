#!/usr/bin/env bash
# The image viewers' loads of a .422 beside their loads of the same picture
# as a JPEG of quality 90, side by side in one run, at 9520 x 6350 (5 x 5 of
# 1904 x 1270) and 3840 x 2160 (2 x 2 of 1920 x 1080), picture-like content:
#
#   - gdk-pixbuf: gdk_pixbuf_new_from_file (goal: .422 / JPEG <= 0.5), and
#     a GdkPixbufLoader fed 64 KiB at a time, as eog loads (no goal);
#   - Qt: QImageReader::read (goal: .422 / JPEG <= 0.5);
#   - each load's peak resident memory over the RGB picture it returns
#     (goal: <= 1.1).
#
# Each load is a process of its own (bench/viewers/viewer_load_bench), the
# loaders found as installed ones would be (a private loaders.cache and Qt
# plug-in folder, the MIME type in a private XDG_DATA_HOME); the loads run
# interleaved, round after round, the first warming the page cache and not
# counted; figures are medians.
#
#   viewer_bench.sh --build DIR --out DIR [--rounds N]
set -euo pipefail

build="" out="" rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --out) out="${2:?}"; shift 2 ;;
    --rounds) rounds="${2:?}"; shift 2 ;;
    *) echo "viewer_bench: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
die() { echo "viewer_bench: $*" >&2; exit 1; }
[ -n "$build" ] && [ -n "$out" ] || die "--build DIR and --out DIR are needed"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "$build")"
bench="$build/bench/viewers/viewer_load_bench"
inputs="$build/bench/thumbnail/thumbnail_inputs"
module="$build/src/viewers/gdk_pixbuf/libpixbufloader-yuv422.so"
qt_plugin="$build/src/viewers/qt/libqyuv422.so"
for f in "$bench" "$inputs" "$module" "$qt_plugin"; do [ -e "$f" ] || die "missing $f"; done
command -v convert > /dev/null || die "no convert (ImageMagick) for the JPEGs"

mkdir -p "$out/data"
out="$(realpath "$out")"
data="$out/data"
work="$(mktemp -d "$out/work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

export XDG_DATA_HOME=$work/data
mkdir -p "$XDG_DATA_HOME/mime/packages" "$work/qt/imageformats"
cp "$root/desktop/file-raw-yuv-422.xml" "$XDG_DATA_HOME/mime/packages/"
update-mime-database "$XDG_DATA_HOME/mime"
"$(pkg-config --variable gdk_pixbuf_query_loaders gdk-pixbuf-2.0)" \
  "$(pkg-config --variable gdk_pixbuf_moduledir gdk-pixbuf-2.0)"/*.so "$module" > "$work/loaders.cache"
export GDK_PIXBUF_MODULE_FILE=$work/loaders.cache
cp "$qt_plugin" "$work/qt/imageformats/"
export QT_PLUGIN_PATH=$work/qt QT_QPA_PLATFORM=offscreen

sizes=("9520x6350 1904 1270 5 5" "3840x2160 1920 1080 2 2")
for entry in "${sizes[@]}"; do
  read -r name w h a d <<< "$entry"
  [ -f "$data/picture-$name.422" ] && [ -f "$data/picture-$name-q90.jpg" ] && continue
  "$inputs" $w $h $a $d "$data/picture-$name.422" "$data/picture-$name.ppm"
  convert "$data/picture-$name.ppm" -quality 90 "$data/picture-$name-q90.jpg"
  rm -f "$data/picture-$name.ppm"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figures=$out/viewers.tsv
: > "$figures"
for entry in "${sizes[@]}"; do
  read -r name _ <<< "$entry"
  for round in $(seq 0 "$rounds"); do
    for mode in pixbuf-file pixbuf-stream qt; do
      for kind in 422 jpg; do
        file=$data/picture-$name.422
        [ $kind = jpg ] && file=$data/picture-$name-q90.jpg
        result=$("$bench" $mode "$file") || die "$mode did not load $file"
        [ "$round" -eq 0 ] || printf '%s\t%s\t%s\t%s\n' "$name" "$mode" "$kind" "$result" >> "$figures"
      done
    done
  done
done

report=$out/viewers-report.txt
{
  echo "Image viewers' loads, .422 beside JPEG q90, median of $rounds rounds (s; peak memory / RGB picture)"
  printf '%-10s %-14s %9s %9s %7s %5s %11s %11s %5s\n' size load ".422 s" "JPEG s" ratio goal \
    ".422 mem" "JPEG mem" goal
  for entry in "${sizes[@]}"; do
    read -r name _ <<< "$entry"
    for mode in pixbuf-file pixbuf-stream qt; do
      pick() { awk -F'\t' -v n="$name" -v m="$mode" -v k="$1" -v c="$2" \
                 '$1 == n && $2 == m && $3 == k { split($4, f, " "); print (c == 1) ? f[1] : f[2] / f[3] }' \
                 "$figures" | median; }
      t422=$(pick 422 1) tjpg=$(pick jpg 1) m422=$(pick 422 2) mjpg=$(pick jpg 2)
      goal=0.5
      [ $mode = pixbuf-stream ] && goal=-
      printf '%-10s %-14s %9.3f %9.3f %7.2f %5s %11.2f %11.2f %5s\n' "$name" "$mode" "$t422" "$tjpg" \
        "$(echo "$t422 / $tjpg" | bc -l)" "$goal" "$m422" "$mjpg" 1.1
    done
  done
  echo "(pixbuf-file: gdk_pixbuf_new_from_file; pixbuf-stream: GdkPixbufLoader, 64 KiB pieces, as eog; qt: QImageReader::read)"
} | tee "$report"
