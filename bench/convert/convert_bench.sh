#!/usr/bin/env bash
# The batch figures: yuv422-convert (GIMP-free, its defaults) over 20 files
# of 3840 × 2160 beside FFmpeg converting the same files, one FFmpeg process
# per file and as many side by side as there are cores (xargs -P $(nproc)),
# each at its defaults; the y4m stream of the 20 files to /dev/null beside
# `cat` of them; the converter through GIMP 2.10 for scale; and the peak
# memory of 20 files of 9520 × 6350 at the default jobs. FFmpeg is only the
# timing peer, a general video tool reading the files as raw UYVY frames.
# The frames are picture-like: FFmpeg's moving test pattern (testsrc2) with
# mild noise, written as .422 by the converter's --encode. Each round runs
# every command once, interleaved; the first round only warms the page
# cache and the GIMP profiles and is not counted. Figures: medians of the
# rounds, each ratio taken within a round.
#
# The PNG sizes are compared on the same pixels: FFmpeg's PNG encoder is
# also given the converter's own PPMs of the last round (FFmpeg's PNGs of
# the .422 files are of other pixels, its limited-range reading of them).
#
#   convert_bench.sh --build DIR [--out DIR] [--rounds N] [--files N] [--baseline DIR]
#
# DIR is a build with yuv422-convert and the GIMP 2.10 plug-in
# (DIR/plug-ins/file-raw-yuv-422). --baseline names another build whose
# yuv422-convert runs in the same rounds, for changes measured side by
# side. Writes DIR_OUT/convert.tsv (every run) and DIR_OUT/convert-report.txt
# (the table, also printed).
set -euo pipefail

build=""
out="out/bench"
rounds=5
files=20
baseline=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --baseline) baseline="$(realpath -- "$2/yuv422-convert")"; shift 2 ;;
    *) echo "convert_bench.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ -n "$build" ] || { echo "convert_bench.sh: give --build DIR" >&2; exit 2; }
tool="$(realpath -- "$build/yuv422-convert")"
plugin="$(realpath -- "$build/plug-ins/file-raw-yuv-422")"
command -v ffmpeg > /dev/null || { echo "convert_bench.sh: no ffmpeg (scripts/install-deps.sh bench)" >&2; exit 2; }
mkdir -p "$out"
cores="$(nproc)"

work="$(mktemp -d "${TMPDIR:-/tmp}/convert-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The GIMP engine's kept profiles for this benchmark only.
export XDG_CACHE_HOME="$work/cache"

frames() {  # frames W H COUNT FOLDER: picture-like .422 frames
  mkdir -p "$4"
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=$1x$2:rate=25,noise=alls=6:allf=t" \
    -frames:v "$3" -pix_fmt rgb24 "$work/frame-%03d.ppm"
  "$tool" --encode --outdir "$4" "$work"/frame-*.ppm > /dev/null
  rm "$work"/frame-*.ppm
}
echo "Batch conversion: $files files of 3840 x 2160, $rounds rounds ..."
frames 3840 2160 "$files" "$work/in"

seconds() {  # seconds COMMAND...: its wall time, its output thrown away
  local start="$EPOCHREALTIME"
  "$@" > /dev/null 2>&1 || { echo "convert_bench.sh: failed: $*" >&2; exit 1; }
  echo "$EPOCHREALTIME - $start" | bc
}
converter() {  # converter FORMAT [OPTION]...
  local format="$1"
  shift
  rm -rf "$work/conv"
  "$tool" --format "$format" --outdir "$work/conv" "$@" "$work"/in/*.422
}
baseline_converter() {  # baseline_converter FORMAT
  rm -rf "$work/base"
  "$baseline" --format "$1" --outdir "$work/base" "$work"/in/*.422
}
baseline_stream() { "$baseline" --to y4m "$work"/in/*.422 > /dev/null; }
through_gimp() {
  rm -rf "$work/gimp"
  "$tool" --gimp 2 --plugin "$plugin" --outdir "$work/gimp" "$work"/in/*.422
}
ffmpeg_each() {  # ffmpeg_each EXT [OPTION]...: one FFmpeg per file, $cores side by side
  rm -rf "$work/ff"
  mkdir "$work/ff"
  printf '%s\n' "$work"/in/*.422 |
    xargs -P "$cores" -I{} sh -c 'ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt uyvy422 -s 3840x2160 \
      -i "$1" -frames:v 1 "$2/$(basename "$1" .422).$3"' ffmpeg {} "$work/ff" "$1"
}
stream() { "$tool" --to y4m "$work"/in/*.422 > /dev/null; }
cat_all() { cat "$work"/in/*.422 > /dev/null; }
bytes_of() { du -cb "$1"/*."$2" | tail -n 1 | cut -f1; }

# name | command
measures=(
  "conv_png|converter png"
  "ff_png|ffmpeg_each png"
  "conv_png4|converter png --png-compression 4"
  "conv_ppm|converter ppm"
  "ff_ppm|ffmpeg_each ppm"
  "y4m|stream"
  "cat|cat_all"
  "gimp_png|through_gimp"
)
if [ -n "$baseline" ]; then
  measures+=("base_png|baseline_converter png" "base_ppm|baseline_converter ppm" "base_y4m|baseline_stream")
fi
tsv="$out/convert.tsv"
echo -e "round\tmeasure\tseconds" > "$tsv"
for round in $(seq 0 "$rounds"); do
  for entry in "${measures[@]}"; do
    IFS='|' read -r name command <<< "$entry"
    # shellcheck disable=SC2086
    t="$(seconds $command)"
    [ "$round" -eq 0 ] || echo -e "$round\t$name\t$t" >> "$tsv"
    # The PNGs of the last round, for their sizes.
    case "$name" in
      conv_png) conv_bytes="$(bytes_of "$work/conv" png)" ;;
      ff_png) ff_bytes="$(bytes_of "$work/ff" png)" ;;
      base_png) base_bytes="$(bytes_of "$work/base" png)" ;;
      conv_png4) conv4_bytes="$(bytes_of "$work/conv" png)" ;;
      # The converter's pixels, for FFmpeg's PNGs of the same pixels.
      conv_ppm) rm -rf "$work/pixels" && mv "$work/conv" "$work/pixels" ;;
    esac
  done
done
# FFmpeg's PNGs of the converter's own pixels, for the sizes only.
mkdir -p "$work/ff-same"
printf '%s\n' "$work"/pixels/*.ppm |
  xargs -P "$cores" -I{} sh -c 'ffmpeg -nostdin -v error -y -i "$1" "$2/$(basename "$1" .ppm).png"' \
    ffmpeg {} "$work/ff-same"
same_bytes="$(bytes_of "$work/ff-same" png)"

# Peak memory: 20 large files (hard links of one), default jobs, as
# /usr/bin/time sees the converter's largest resident set.
echo "Peak memory: $files files of 9520 x 6350 ..."
frames 9520 6350 1 "$work/large"
for i in $(seq -w 2 "$files"); do ln "$work/large/frame-001.422" "$work/large/frame-$i.422"; done
/usr/bin/time -f %M -o "$work/peak.kib" "$tool" --verbose --width 9520 --height 6350 \
  --outdir "$work/large-png" "$work"/large/*.422 > /dev/null 2> "$work/large.err"
peak_kib="$(tail -n 1 "$work/peak.kib")"
workers="$(sed -n 's/^yuv422-convert: \([0-9]*\) files side by side.*/\1/p' "$work/large.err")"
picture_mib=$((9520 * 6350 * 3 / 1048576))

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
of() { awk -F'\t' -v m="$1" '$2 == m { print $3 }' "$tsv" | median; }
ratio() {
  awk -F'\t' -v a="$1" -v b="$2" '$2 == a { x[$1] = $3 } $2 == b { y[$1] = $3 }
    END { for (r in x) print x[r] / y[r] }' "$tsv" | median
}
report="$out/convert-report.txt"
{
  echo "Batch conversion, $files files of 3840 x 2160 (testsrc2 with mild noise, .422) on $cores cores,"
  echo "wall time, median of $rounds rounds, page cache warm; the converter at its defaults"
  echo "(GIMP-free), FFmpeg one process per file, $cores side by side, at its defaults."
  printf '%-40s %9s %9s %7s\n' "" converter peer ratio
  printf '%-40s %8.3fs %8.3fs %7.2f   goal <= 0.5 (FFmpeg)\n' "PNG" "$(of conv_png)" "$(of ff_png)" \
    "$(ratio conv_png ff_png)"
  printf '%-40s %8.1fM %8.1fM %7.3f   goal <= 1 (FFmpeg, the same pixels)\n' "PNG sizes together" \
    "$(echo "$conv_bytes / 1000000" | bc -l)" "$(echo "$same_bytes / 1000000" | bc -l)" \
    "$(echo "$conv_bytes / $same_bytes" | bc -l)"
  printf '%-40s %8.1fM %8.1fM %7.3f\n' "  (FFmpeg's PNGs of the .422 as UYVY)" \
    "$(echo "$conv_bytes / 1000000" | bc -l)" "$(echo "$ff_bytes / 1000000" | bc -l)" \
    "$(echo "$conv_bytes / $ff_bytes" | bc -l)"
  printf '%-40s %8.3fs %8.3fs %7.2f\n' "PNG, --png-compression 4 (FFmpeg)" "$(of conv_png4)" "$(of ff_png)" \
    "$(ratio conv_png4 ff_png)"
  printf '%-40s %8.1fM %8.1fM %7.3f\n' "  its sizes (FFmpeg, the same pixels)" \
    "$(echo "$conv4_bytes / 1000000" | bc -l)" "$(echo "$same_bytes / 1000000" | bc -l)" \
    "$(echo "$conv4_bytes / $same_bytes" | bc -l)"
  printf '%-40s %8.3fs %8.3fs %7.2f   goal <= 0.5 (FFmpeg)\n' "PPM" "$(of conv_ppm)" "$(of ff_ppm)" \
    "$(ratio conv_ppm ff_ppm)"
  printf '%-40s %8.3fs %8.3fs %7.2f   goal <= 1.5 (cat)\n' "y4m to /dev/null, beside cat" "$(of y4m)" \
    "$(of cat)" "$(ratio y4m cat)"
  printf '%-40s %8.3fs %8.3fs %7.2f\n' "PNG through GIMP 2.10 (--gimp 2)" "$(of gimp_png)" "$(of ff_png)" \
    "$(ratio gimp_png ff_png)"
  echo "Peak memory, $files files of 9520 x 6350 (PNG), default jobs: $((peak_kib / 1024)) MiB with"
  echo "$workers files side by side; one decoded picture is $picture_mib MiB, so $((peak_kib / 1024 / workers)) MiB"
  echo "a worker (goal: one picture a worker and the encoder's state)."
  if [ -n "$baseline" ]; then
    echo "Baseline $baseline, same rounds (its ratio to the peer; this build's to the baseline):"
    printf '%-40s %8.3fs %7.2f   this build / baseline %.2f\n' "PNG (FFmpeg)" "$(of base_png)" \
      "$(ratio base_png ff_png)" "$(ratio conv_png base_png)"
    printf '%-40s %8.1fM %7.3f\n' "PNG sizes together (FFmpeg, same pixels)" \
      "$(echo "$base_bytes / 1000000" | bc -l)" "$(echo "$base_bytes / $same_bytes" | bc -l)"
    printf '%-40s %8.3fs %7.2f   this build / baseline %.2f\n' "PPM (FFmpeg)" "$(of base_ppm)" \
      "$(ratio base_ppm ff_ppm)" "$(ratio conv_ppm base_ppm)"
    printf '%-40s %8.3fs %7.2f   this build / baseline %.2f\n' "y4m to /dev/null (cat)" "$(of base_y4m)" \
      "$(ratio base_y4m cat)" "$(ratio y4m base_y4m)"
  fi
} > "$report"
cat "$report"
