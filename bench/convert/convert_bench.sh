#!/usr/bin/env bash
# The batch figure: tools/yuv422-convert over 20 files of 3840 × 2160 beside
# FFmpeg converting the same files, one FFmpeg process per file and as many
# side by side as there are cores (xargs -P $(nproc)). FFmpeg is only the
# timing peer, a general video tool reading the files as raw UYVY frames.
# Each round runs every command once, interleaved; the first round only
# warms the page cache and the converter's kept GIMP profiles and is not
# counted. Figures: medians of the rounds, each ratio taken within a round.
#
#   convert_bench.sh --build DIR [--out DIR] [--rounds N] [--files N]
#
# DIR is a build with the GIMP 2.10 plug-in (DIR/plug-ins/file-raw-yuv-422)
# and yuv422-pattern. Writes DIR_OUT/convert.tsv (every run) and
# DIR_OUT/convert-report.txt (the table, also printed).
set -euo pipefail

build=""
out="out/bench"
rounds=5
files=20
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    *) echo "convert_bench.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ -n "$build" ] || { echo "convert_bench.sh: give --build DIR" >&2; exit 2; }
here="$(cd "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)"
tool="$here/../../tools/yuv422-convert"
plugin="$(realpath -- "$build/plug-ins/file-raw-yuv-422")"
command -v ffmpeg > /dev/null || { echo "convert_bench.sh: no ffmpeg (scripts/install-deps.sh bench)" >&2; exit 2; }
mkdir -p "$out"
cores="$(nproc)"

work="$(mktemp -d "${TMPDIR:-/tmp}/convert-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The converter's kept profiles for this benchmark only.
export XDG_CACHE_HOME="$work/cache"

echo "Batch conversion: $files files of 3840 x 2160, $rounds rounds ..."
mkdir "$work/in"
"$build/yuv422-pattern" 3840 2160 "$work/pattern.ppm"
"$tool" --gimp 2 --plugin "$plugin" --encode --matrix 2x2 -o "$work/in/pattern.422" "$work/pattern.ppm" > /dev/null
for i in $(seq -w 1 "$files"); do cp "$work/in/pattern.422" "$work/in/shot-$i.422"; done
rm "$work/in/pattern.422"

seconds() {  # seconds COMMAND...: its wall time, its output thrown away
  local start="$EPOCHREALTIME"
  "$@" > /dev/null 2>&1 || { echo "convert_bench.sh: failed: $*" >&2; exit 1; }
  echo "$EPOCHREALTIME - $start" | bc
}
converter() {  # converter FORMAT [OPTION]...
  local format="$1"
  shift
  rm -rf "$work/conv"
  "$tool" --gimp 2 --plugin "$plugin" --format "$format" --outdir "$work/conv" "$@" "$work"/in/*.422
}
ffmpeg_each() {  # ffmpeg_each EXT [OPTION]...: one FFmpeg per file, $cores side by side
  rm -rf "$work/ff"
  mkdir "$work/ff"
  printf '%s\n' "$work"/in/*.422 |
    xargs -P "$cores" -I{} ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt uyvy422 -s 3840x2160 \
      -i {} -frames:v 1 "${@:2}" {}."$1"
}
gimp_starts() {  # as many GIMPs as the converter ran, each with its kept profile, doing nothing
  local pids=() slot
  for slot in $(cd "$XDG_CACHE_HOME/gimp-session" && ls -d yuv422-convert-gimp2-*); do
    "$here/../../tools/gimp-session" --cached-profile "$slot" --plugin "$plugin" -b '(gimp-message "x")' &
    pids+=($!)
  done
  wait "${pids[@]}"
}

# name | command
measures=(
  "conv_png|converter png"
  "ff_png|ffmpeg_each png"
  "ff_png_9|ffmpeg_each png -compression_level 9 -pred mixed"
  "conv_ppm|converter ppm"
  "ff_ppm|ffmpeg_each ppm"
  "starts|gimp_starts"
)
tsv="$out/convert.tsv"
echo -e "round\tmeasure\tseconds" > "$tsv"
for round in $(seq 0 "$rounds"); do
  for entry in "${measures[@]}"; do
    IFS='|' read -r name command <<< "$entry"
    # shellcheck disable=SC2086
    t="$(seconds $command)"
    [ "$round" -eq 0 ] || echo -e "$round\t$name\t$t" >> "$tsv"
  done
done
gimps="$(cd "$XDG_CACHE_HOME/gimp-session" && ls -d yuv422-convert-gimp2-* | wc -l)"

# Medians of the measures and of the ratios within each round.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
of() { awk -F'\t' -v m="$1" '$2 == m { print $3 }' "$tsv" | median; }
ratio() {
  awk -F'\t' -v a="$1" -v b="$2" '$2 == a { x[$1] = $3 } $2 == b { y[$1] = $3 }
    END { for (r in x) print x[r] / y[r] }' "$tsv" | median
}
report="$out/convert-report.txt"
{
  echo "Batch conversion, $files files of 3840 x 2160 (2 x 2 of 1920 x 1080 .422) on $cores cores,"
  echo "wall time, median of $rounds rounds; the converter ran $gimps GIMP 2.10s side by side"
  echo "with kept profiles, FFmpeg one process per file, $cores side by side."
  printf '%-44s %9s %9s %7s\n' "" converter FFmpeg ratio
  printf '%-44s %8.2fs %8.2fs %7.2f   goal <= 1.2\n' "PNG, each tool's default settings" \
    "$(of conv_png)" "$(of ff_png)" "$(ratio conv_png ff_png)"
  printf '%-44s %8.2fs %8.2fs %7.2f\n' "PNG, zlib level 9 (GIMP's default) in both" \
    "$(of conv_png)" "$(of ff_png_9)" "$(ratio conv_png ff_png_9)"
  printf '%-44s %8.2fs %8.2fs %7.2f\n' "PPM (no compression)" \
    "$(of conv_ppm)" "$(of ff_ppm)" "$(ratio conv_ppm ff_ppm)"
  printf '%-44s %8.2fs\n' "$gimps GIMP starts side by side, doing nothing" "$(of starts)"
} > "$report"
cat "$report"
