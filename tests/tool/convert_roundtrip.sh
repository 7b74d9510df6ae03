#!/usr/bin/env bash
# What the conversion tool has GIMP write, in a real GIMP: a grey picture
# written as a 2 × 2 YUYV matrix with --encode and read back with the
# geometry given, under names that need quoting; a given geometry beats the
# size guess and no options keep the guess; a size that fits nothing; the
# PNG and JPEG options.
#
#   convert_roundtrip.sh HOST TOOL PLUGIN     (HOST 2 or 3)
. "$(dirname -- "${BASH_SOURCE[0]}")/convert_lib.sh"

input="$work/in \"grey\" día.ppm"
grey_ppm "$input" 12 10

raw="$work/out 'x'.422"
convert --encode --matrix 2x2 --yuyv -o "$raw" "$input" > "$work/encode.out"
[ "$(stat -c %s "$raw")" -eq 240 ] || fail "encoded file has $(stat -c %s "$raw") bytes, not 240"
# YUYV: the first pair of sub-image (0, 0) is Y0 Cb Y1 Cr = 00 00 00 00;
# sub-image (1, 0) starts at byte 60 with the grey of pixel (6, 0), 12.
[ "$(od -An -tu1 -j60 -N4 "$raw" | tr -s ' ')" = " 12 0 12 0" ] ||
  fail "sub-image (1, 0) does not start at byte 60"
grep -qxF -- "$input -> $raw" "$work/encode.out" || fail "encode did not report its output"

convert --width 6 --height 5 --matrix 2x2 --yuyv --format ppm --outdir "$work/back" "$raw" \
  > "$work/decode.out"
back="$work/back/out 'x'.ppm"
[ -f "$back" ] || fail "no decoded picture at $back"
same_pixels "$input" "$back" || fail "round trip changed the pixels"

# 2,457,600 bytes are guessed as a 2 × 2 matrix of 640 × 480. A geometry
# given wins: the same file as one 1280 × 960 picture is another picture.
# Without options, or with only the byte order, the guess stays. A size
# that fits nothing fails with a hint and leaves no output.
random_bytes "$work/rand.422" 2457600
head -c 202 /dev/zero > "$work/unknown.422"
status=0
convert --jobs 1 --format ppm --outdir "$work/guessed" "$work/rand.422" "$work/unknown.422" \
  > /dev/null 2> "$work/guessed.err" || status=$?
[ "$status" -eq 1 ] || fail "a size that fits nothing gave exit status $status"
grep -q "unknown.422: .*give --width and --height" "$work/guessed.err" ||
  fail "no hint: $(cat "$work/guessed.err")"
[ ! -e "$work/guessed/unknown.ppm" ] || fail "a failed conversion left an output"
mv "$work/guessed/rand.ppm" "$work/guessed.ppm"
convert --width 1280 --height 960 --format ppm -o "$work/whole.ppm" "$work/rand.422" > /dev/null
convert --yuyv --format ppm -o "$work/yuyv.ppm" "$work/rand.422" > /dev/null
for name in guessed whole yuyv; do
  [ "$(ppm_size "$work/$name.ppm")" = "1280 960" ] || fail "$name: $(ppm_size "$work/$name.ppm")"
done
! same_pixels "$work/guessed.ppm" "$work/whole.ppm" || fail "the given 1 × 1 geometry lost to the guess"
! same_pixels "$work/guessed.ppm" "$work/yuyv.ppm" || fail "--yuyv alone made no difference"

# PNG compression: the zlib header of the first IDAT holds the level's class
# (0 for levels 0 and 1, 3 for 7 to 9, GIMP's default 9). JPEG quality: as
# ImageMagick reads it back from the quantization tables. An 8 × 6 picture.
random_bytes "$work/small.422" 96
zlib_level() {
  local at
  at="$(grep -abo IDAT "$1" | head -n 1 | cut -d: -f1)"
  echo $(( $(od -An -tu1 -j $((at + 5)) -N 1 "$1") / 64 ))
}
jpeg_quality() { identify -format %Q "$1"; }
output_cases=(
  # output     | options             | measure      | expected
  "default.png |                     | zlib_level   | 3"
  "fast.png    | --png-compression 1 | zlib_level   | 0"
  "low.jpg     | --jpeg-quality 35   | jpeg_quality | 35"
)
for entry in "${output_cases[@]}"; do
  IFS='|' read -r name options measure expected <<< "$entry"
  read -r name <<< "$name"
  # shellcheck disable=SC2086
  convert $options -o "$work/$name" "$work/small.422" > /dev/null || fail "$name: the conversion failed"
  got="$($measure "$work/$name")"
  [ "$got" = "${expected// /}" ] || fail "$name: $measure $got, not $expected"
done
echo "conversion tool on GIMP $host: all checks passed"
