#!/usr/bin/env bash
# The conversion tool end to end in a real GIMP: a grey picture (whose
# chroma is 0, so it survives 4:2:2 exactly) written as a 2 × 2 YUYV matrix
# with --encode and read back with the geometry given on the command line,
# under file names that need quoting; then a file whose size fits nothing.
#
#   convert_roundtrip.sh TOOL PLUGIN
set -euo pipefail
tool="$1"
plugin="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 12 × 10 greys, the two pixels of each pair alike, every pair different.
input="$work/in \"grey\" pic.ppm"
{
  printf 'P6\n12 10\n255\n'
  for y in $(seq 0 9); do
    for x in $(seq 0 11); do
      v=$(( y * 24 + (x / 2) * 4 ))
      printf "\\x$(printf %02x $v)\\x$(printf %02x $v)\\x$(printf %02x $v)"
    done
  done
} > "$input"
# GIMP writes a comment into its PPM header, so only the pixels compare.
pixels_of() { tail -c 360 "$1"; }

raw="$work/out 'x'.422"
"$tool" --plugin "$plugin" --encode --matrix 2x2 --yuyv -o "$raw" "$input" > "$work/encode.out"
[ "$(stat -c %s "$raw")" -eq 240 ] || fail "encoded file has $(stat -c %s "$raw") bytes, not 240"
# YUYV: the first pair of sub-image (0, 0) is Y0 Cb Y1 Cr = 00 00 00 00;
# sub-image (1, 0) starts at byte 60 with the grey of pixel (6, 0), 12.
[ "$(od -An -tu1 -j60 -N4 "$raw" | tr -s ' ')" = " 12 0 12 0" ] || fail "sub-image (1, 0) does not start at byte 60"
grep -qF -- "-> $raw" "$work/encode.out" || fail "encode did not report its output"

"$tool" --plugin "$plugin" --width 6 --height 5 --matrix 2x2 --yuyv --format ppm \
  --outdir "$work/back" "$raw" > "$work/decode.out"
back="$work/back/out 'x'.ppm"
[ -f "$back" ] || fail "no decoded picture at $back"
cmp <(pixels_of "$input") <(pixels_of "$back") || fail "round trip changed the pixels"

# The same bytes read as UYVY are another picture.
"$tool" --plugin "$plugin" --width 6 --height 5 --matrix 2x2 --format ppm \
  -o "$work/uyvy.ppm" "$raw" > /dev/null
! cmp -s <(pixels_of "$input") <(pixels_of "$work/uyvy.ppm") || fail "byte order made no difference"

head -c 202 /dev/zero > "$work/unknown.422"
if "$tool" --plugin "$plugin" -o "$work/unknown.png" "$work/unknown.422" 2> "$work/unknown.err"; then
  fail "a size that fits nothing converted"
fi
grep -q "give --width and --height" "$work/unknown.err" || fail "no hint for an unguessable size"
[ ! -e "$work/unknown.png" ] || fail "a failed conversion left an output"
echo "conversion tool: all checks passed"
