#!/usr/bin/env bash
# The converter's two engines held against each other, over one table of
# geometries: what the direct engine writes (PNG, TIFF, PPM), read back,
# equals the plug-in's load in a real GIMP byte for byte; its .422 from
# --encode equals the plug-in's export of the same picture; and the y4m
# stream carries the file's own samples (planes exact, frames in the order
# given, one geometry only) and, read back by FFmpeg as RGB, agrees with
# the plug-in's pixels.
#
#   convert_engines.sh HOST TOOL PLUGIN     (HOST 2 or 3)
. "$(dirname -- "${BASH_SOURCE[0]}")/convert_lib.sh"
cd "$work"

free() { "$tool" "$@"; }
# The RGB bytes of any picture FFmpeg reads (an independent reader).
rgb_of() { ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt rgb24 -; }

# --- Pictures: the plug-in's load (GIMP's PPM of it) against the ---------
# direct engine's PNG, TIFF and PPM, read back.
geometries=(
  # name      | bytes   | options
  "guess      | 96      | "
  "yuyv       | 96      | --yuyv"
  "odd        | 70      | --width 7 --height 5"
  "hires      | 120     | --width 5 --height 3 --matrix 2x2"
  "hires-yuyv | 288     | --width 4 --height 4 --matrix 3x3 --yuyv"
  "guess-big  | 2457600 | --processors 3"
)
for entry in "${geometries[@]}"; do
  IFS='|' read -r name bytes options <<< "$entry"
  read -r name <<< "$name"
  random_bytes "$name.422" "${bytes// /}"
  # shellcheck disable=SC2086
  convert $options --format ppm -o "$name.gimp.ppm" "$name.422" > /dev/null ||
    fail "$name: GIMP did not convert it"
  ppm_pixels "$name.gimp.ppm" > "$name.gimp.rgb"
  for ext in png tif ppm; do
    # shellcheck disable=SC2086
    free $options -o "$name.free.$ext" "$name.422" > /dev/null || fail "$name: no $ext"
    rgb_of "$name.free.$ext" | cmp -s - "$name.gimp.rgb" ||
      fail "$name: the GIMP-free $ext is not the plug-in's picture"
  done
done
# Any processor count, the same pixels.
free --processors 7 -o big7.png guess-big.422 > /dev/null
rgb_of big7.png | cmp -s - guess-big.gimp.rgb || fail "7 processors gave other pixels"

# --- .422 from pictures: the plug-in's export against the GIMP-free ------
# engine's, from pictures of every kind the export is handed.
random_bytes rgb.raw 180     # 10 × 6 RGB
random_bytes rgba.raw 240    # 10 × 6 RGBA
random_bytes wide.raw 720    # 10 × 6 RGB of 16 bits
random_bytes gray.raw 60     # 10 × 6 gray
{ printf 'P6\n10 6\n255\n'; cat rgb.raw; } > rgb.ppm
picture() {  # picture FILE PIXEL-FORMAT RAW
  ffmpeg -nostdin -v error -f rawvideo -pix_fmt "$2" -s 10x6 -i "$3" -frames:v 1 -y "$1"
}
picture rgba.png rgba rgba.raw
picture wide.png rgb48be wide.raw
picture gray.png gray gray.raw
picture rgb.tif rgb24 rgb.raw
pictures=(
  # source    | options
  "rgb.ppm    | --matrix 2x2"
  "rgba.png   | --yuyv"
  "wide.png   | "
  "gray.png   | --matrix 5x3"
  "rgb.tif    | --matrix 2x3 --yuyv"
)
for entry in "${pictures[@]}"; do
  IFS='|' read -r source options <<< "$entry"
  read -r source <<< "$source"
  # shellcheck disable=SC2086
  convert --encode $options -o "$source.gimp.422" "$source" > /dev/null || fail "$source: GIMP did not encode it"
  # shellcheck disable=SC2086
  free --encode $options -o "$source.free.422" "$source" > /dev/null || fail "$source: no GIMP-free .422"
  cmp -s "$source.gimp.422" "$source.free.422" || fail "$source: the GIMP-free .422 is not the plug-in's export"
done

# --- The y4m stream. --------------------------------------------------------
# Its planes are the file's samples, chroma made unsigned, exactly: the
# expectation from the file's bytes by the layout alone (sub-images one
# after another in matrix order, UYVY or YUYV pairs, the half pair of an
# odd row with its Cr neutral).
expected_planes() {  # expected_planes FILE W H ACROSS DOWN YUYV
  python3 - "$@" <<'PY'
import sys
path, w, h, across, down, yuyv = sys.argv[1], *map(int, sys.argv[2:])
raw = open(path, 'rb').read()
oy, ou, ov = (0, 1, 3) if yuyv else (1, 0, 2)
W, H = w * across, h * down
cw = (w + 1) // 2
Y = bytearray(W * H); U = bytearray(cw * across * H); V = bytearray(cw * across * H)
for ty in range(down):
  for tx in range(across):
    for r in range(h):
      row = raw[((ty * across + tx) * h + r) * 2 * w:][:2 * w]
      y = ty * h + r
      for x in range(w):
        Y[y * W + tx * w + x] = row[4 * (x // 2) + oy + 2 * (x % 2)]
      for k in range(cw):
        at = y * cw * across + tx * cw + k
        U[at] = (row[4 * k + ou] + 128) & 255
        V[at] = ((row[4 * k + ov] if 4 * k + 3 < 2 * w else 0) + 128) & 255
sys.stdout.buffer.write(bytes(Y + U + V))
PY
}
# The stream without its header and FRAME lines.
frames_of() { python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
header, _, rest = data.partition(b"\n")
out = bytearray()
for part in rest.split(b"FRAME\n")[1:]: out += part
sys.stdout.buffer.write(bytes(out))' "$1"; }
planes=(
  # name      | W H A D yuyv | options
  "odd        | 7 5 1 1 0    | --width 7 --height 5"
  "hires-yuyv | 4 4 3 3 1    | --width 4 --height 4 --matrix 3x3 --yuyv"
  "guess      | 8 6 1 1 0    | "
)
for entry in "${planes[@]}"; do
  IFS='|' read -r name layout options <<< "$entry"
  read -r name <<< "$name"
  # shellcheck disable=SC2086
  free --to y4m $options -- "$name.422" > "$name.y4m" || fail "$name: no stream"
  read -r w h across down _ <<< "$layout"
  head -n 1 "$name.y4m" | grep -qx "YUV4MPEG2 W$((w * across)) H$((h * down)) F25:1 Ip A1:1 C422 XCOLORRANGE=FULL" ||
    fail "$name: header $(head -n 1 "$name.y4m")"
  # shellcheck disable=SC2086
  cmp -s <(frames_of "$name.y4m") <(expected_planes "$name.422" $layout) ||
    fail "$name: the stream's planes are not the file's samples"
done

# Frames in the order given, read back by FFmpeg as RGB: within FFmpeg's own
# rounding of its conversion (its BT.601 full-range matrix and chroma
# upsampling on smooth pictures: 3 levels) of the plug-in's pixels, and each
# frame far from the others. The frames: smooth gradients of 16 × 8, each
# shifted, encoded by the direct engine.
for k in 1 2 3; do
  python3 -c '
import sys
k = int(sys.argv[1])
px = bytearray()
for y in range(8):
  for x in range(16):
    px += bytes(((x * 8 + k * 70) % 256, (y * 16 + k * 50) % 256, (128 + x * 4 - y * 4 + k * 30) % 256))
sys.stdout.buffer.write(b"P6\n16 8\n255\n" + px)' "$k" > "smooth$k.ppm"
  free --encode -o "frame$k.422" "smooth$k.ppm" > /dev/null
  convert --width 16 --height 8 --format ppm -o "frame$k.gimp.ppm" "frame$k.422" > /dev/null
done
free --width 16 --height 8 --fps 30 --to y4m -o order.y4m frame2.422 frame3.422 frame1.422 > /dev/null ||
  fail "the stream of three frames failed"
# Three frames: three FRAME lines, each followed by the 16 × 8 × 2 bytes of
# its planes, after the header line.
python3 - <<'PY' || fail "no stream of three frames"
data = open('order.y4m', 'rb').read()
header, _, rest = data.partition(b"\n")
frame = b"FRAME\n" + b"?" * (16 * 8 * 2)
assert header.startswith(b"YUV4MPEG2 "), header
assert len(rest) == 3 * len(frame), len(rest)
assert all(rest[k * len(frame):].startswith(b"FRAME\n") for k in range(3))
PY
head -n 1 order.y4m | grep -q " F30:1 " || fail "--fps 30 not in the header: $(head -n 1 order.y4m)"
ffmpeg -nostdin -v error -i order.y4m -f rawvideo -pix_fmt rgb24 order.rgb
for k in 1 2 3; do ppm_pixels "frame$k.gimp.ppm" > "frame$k.rgb"; done
python3 - <<'PY' || fail "the stream's frames are not the plug-in's pictures in the order given"
frames = open('order.rgb', 'rb').read()
size = 16 * 8 * 3
assert len(frames) == 3 * size, len(frames)
for at, k in enumerate((2, 3, 1)):
  got = frames[at * size:(at + 1) * size]
  for j in (1, 2, 3):
    want = open(f'frame{j}.rgb', 'rb').read()
    worst = max(abs(a - b) for a, b in zip(got, want))
    assert (worst <= 3) == (j == k), (at, j, worst)
PY

# Frames of different geometries, and a frame that fits none: refused
# before anything is written.
status=0
free --to y4m -o mixed.y4m guess.422 guess-big.422 > mixed.out 2> mixed.err || status=$?
[ "$status" -eq 2 ] || fail "mixed geometries gave exit status $status"
grep -q "one geometry" mixed.err || fail "no reason for mixed geometries: $(cat mixed.err)"
[ ! -e mixed.y4m ] || fail "mixed geometries wrote a stream"
free --to y4m guess.422 guess-big.422 > mixed.stdout 2> /dev/null && fail "mixed geometries to standard output passed"
[ ! -s mixed.stdout ] || fail "mixed geometries wrote to standard output"
free --to y4m -o refused.y4m guess.422 odd.422 > /dev/null 2> refused.err && fail "a frame that fits nothing passed"
grep -q "no stream written" refused.err && [ ! -e refused.y4m ] || fail "a frame that fits nothing left a stream"
echo "the converter's engines against the plug-in on GIMP $host: all checks passed"
