#!/usr/bin/env bash
# Where and what the converter writes, held against hostile use, on both
# engines where both can meet it: --encode writes only the names the
# plug-in registers; a symbolic link at an output's name never decides
# where or what is written (a name this program makes is replaced as a
# name; -o follows the link the user named); kill -9 leaves no picture
# under a hidden name in a fresh folder, and what a kill can leave beside
# an output being replaced a later run removes; a frame or picture cut
# short after its size was checked fails with its reason, never SIGBUS.
#
#   convert_outputs.sh HOST TOOL PLUGIN     (HOST 2 or 3)
# RAWYUV_SHRINK_SHIM and RAWYUV_KILL_SHIM in the environment name the
# preloaded shims (tests/integration/helper/shrink_on_read.cc,
# tests/tool/helper/kill_at_hidden_link.cc).
. "$(dirname -- "${BASH_SOURCE[0]}")/convert_lib.sh"
cd "$work"
shrink_shim="${RAWYUV_SHRINK_SHIM:?the shrink-on-read shim}"
kill_shim="${RAWYUV_KILL_SHIM:?the kill-at-hidden-link shim}"
[ -f "$shrink_shim" ] && [ -f "$kill_shim" ] || fail "the shims are not built: $shrink_shim $kill_shim"
make_picture="$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")/hostile_pictures.py"
free() { "$tool" "$@"; }
rgb_of() { ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt rgb24 -; }
engines=("convert" "free")  # through GIMP, and GIMP-free
# What a folder holds, links as links, with every file's bytes.
state_of() {
  local entry
  find "$1" -mindepth 1 -printf '%P %y %l\n' | sort
  find "$1" -type f -print0 | sort -z | while IFS= read -r -d '' entry; do md5sum "$entry"; done
}
is_png() { [ -f "$1" ] && [ ! -L "$1" ] && [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '211PNG' ]; }

random_bytes shot.422 96  # 8 × 6, its size guessed
grey_ppm photo.ppm 8 6
ffmpeg -nostdin -v error -i photo.ppm -y photo.jpg
free -o reference.png shot.422 > /dev/null
rgb_of reference.png > reference.rgb

# --- --encode writes the .422 names the plug-in registers, in any case; ---
# any other name is a usage error before anything is written, an existing
# picture of that name untouched.
encode_names=(
  # options          | input     | verdict
  "--format png      | photo.jpg | refused"
  "--format tif      | photo.ppm | refused"
  "-o other.jpg      | photo.ppm | refused"
  "-o no-extension   | photo.ppm | refused"
  "-o photo.422.png  | photo.ppm | refused"
  "-o out.uyvy       | photo.ppm | written"
  "-o OUT.YUYV       | photo.jpg | written"
  "--format yuv-422  | photo.ppm | written"
  "--format 422      | photo.jpg | written"
)
echo "an earlier picture" > photo.png
for engine in "${engines[@]}"; do
  for entry in "${encode_names[@]}"; do
    IFS='|' read -r options input verdict <<< "$entry"
    read -r input <<< "$input"
    read -r verdict <<< "$verdict"
    mkdir -p "enc-$engine" && cp photo.png photo.ppm photo.jpg "enc-$engine/"
    before="$(state_of "enc-$engine")"
    names_before="$(ls -A "enc-$engine")"
    status=0
    # shellcheck disable=SC2086
    (cd "enc-$engine" && $engine --encode $options "$input") > enc.out 2> enc.err || status=$?
    if [ "$verdict" = refused ]; then
      [ "$status" -eq 2 ] || fail "$engine --encode $options: exit status $status, not 2: $(cat enc.err)"
      grep -q "^yuv422-convert: --encode writes .422 files: " enc.err ||
        fail "$engine --encode $options: no reason: $(cat enc.err)"
      [ "$(state_of "enc-$engine")" = "$before" ] || fail "$engine --encode $options wrote: $(ls -A "enc-$engine")"
    else
      [ "$status" -eq 0 ] || fail "$engine --encode $options: exit status $status: $(cat enc.err)"
      written="$(comm -13 <(echo "$names_before") <(ls -A "enc-$engine"))"
      [ "$(echo "$written" | wc -w)" -eq 1 ] && [ "$(stat -c %s "enc-$engine/$written")" -eq 96 ] ||
        fail "$engine --encode $options: not one .422 of 96 bytes: $written"
    fi
    rm -rf "enc-$engine"
  done
done

# --- A symbolic link at an output's name. A name this program makes ------
# (--outdir, beside the input, --encode's too) is replaced as a name: the
# output is a regular file there, the link is gone, and what the link named
# is as it was, with nothing made beside it. The format is the name's.
mkdir victim
echo "jpeg bytes" > victim/photo.jpg
echo "precious" > victim/precious.png
echo "an earlier stream" > victim/stream.y4m
links=(
  # case     | output name   | the link's text       | options
  "jpeg      | out/shot.png  | ../victim/photo.jpg   | --outdir out"
  "png       | out/shot.png  | ../victim/precious.png| --outdir out"
  "dangling  | out/shot.png  | ../victim/none.png    | --outdir out"
  "folder    | out/shot.png  | ../victim             | --outdir out"
  "loop      | out/shot.png  | shot.png              | --outdir out"
  "input     | out/shot.png  | ../shot.422           | --outdir out"
  "beside    | in/shot.png   | ../victim/photo.jpg   | "
  "encode    | out/photo.422 | ../victim/photo.jpg   | --encode --outdir out"
)
mkdir in && cp shot.422 in/shot.422
for engine in "${engines[@]}"; do
  for entry in "${links[@]}"; do
    IFS='|' read -r name output text options <<< "$entry"
    read -r name <<< "$name"
    read -r output <<< "$output"
    read -r text <<< "$text"
    rm -rf out && mkdir out
    rm -f in/shot.png
    ln -s "$text" "$output"
    input=shot.422
    [ "$name" = beside ] && input=in/shot.422
    [ "$name" = encode ] && input=photo.ppm
    before="$(state_of victim; md5sum shot.422 in/shot.422)"
    status=0
    # shellcheck disable=SC2086
    $engine $options "$input" > link.out 2> link.err || status=$?
    [ "$status" -eq 0 ] || fail "$engine, a link ($name) at $output: exit status $status: $(cat link.err)"
    grep -qxF "$input -> $output" link.out || fail "$engine, a link ($name): reported $(cat link.out)"
    [ "$(state_of victim; md5sum shot.422 in/shot.422)" = "$before" ] ||
      fail "$engine, a link ($name) at $output: what it named was changed: $(ls -lA victim)"
    [ ! -L "$output" ] && [ -f "$output" ] || fail "$engine, a link ($name): $output is still a link"
    if [ "$name" = encode ]; then
      [ "$(stat -c %s "$output")" -eq 96 ] || fail "$engine, a link ($name): $output is no .422 of the picture"
    else
      is_png "$output" && rgb_of "$output" | cmp -s - reference.rgb ||
        fail "$engine, a link ($name): $output is not the PNG of the input"
    fi
    [ "$(find out in -mindepth 1 | sort)" = "$(printf '%s\n' "$output" in/shot.422 | sort)" ] ||
      fail "$engine, a link ($name): left beside it: $(find out in -mindepth 1)"
  done
done

# -o names the way to the file it replaces: a link there is followed and
# stays, and the file it names gets the picture in the format of the name
# the user gave, never of the link's target.
follows=(
  # case      | link         | its text             | replaced
  "jpeg       | given.png    | victim/photo.jpg     | victim/photo.jpg"
  "dangling   | given.png    | victim/new.png       | victim/new.png"
)
for engine in "${engines[@]}"; do
  for entry in "${follows[@]}"; do
    IFS='|' read -r name link text replaced <<< "$entry"
    read -r name <<< "$name"
    read -r link <<< "$link"
    read -r text <<< "$text"
    read -r replaced <<< "$replaced"
    echo "jpeg bytes" > victim/photo.jpg
    rm -f "$link" victim/new.png
    ln -s "$text" "$link"
    $engine -o "$link" shot.422 > follow.out 2> follow.err ||
      fail "$engine -o through a link ($name): $(cat follow.err)"
    [ "$(readlink "$link")" = "$text" ] || fail "$engine -o through a link ($name): the link did not stay"
    is_png "$replaced" && rgb_of "$replaced" | cmp -s - reference.rgb ||
      fail "$engine -o through a link ($name): $replaced is not the PNG of the input"
    rm -f "$link"
  done
done
ln -s victim/stream.y4m given.y4m
free --to y4m -o given.y4m shot.422 > /dev/null 2> follow.err || fail "--to y4m -o through a link: $(cat follow.err)"
[ -L given.y4m ] && head -c 9 victim/stream.y4m | grep -qx YUV4MPEG2 ||
  fail "--to y4m -o through a link: the stream is not in the file the link names"

# --- kill -9 at the one moment a save has a hidden name: right after the --
# finished replacement is linked to it (the kill shim). Into a fresh folder
# no replacement needs one, and the run completes; over existing outputs the
# kill comes, leaves a whole copy under a hidden name, and the next run into
# that folder removes it.
random_bytes k1.422 96
random_bytes k2.422 96
tmp_empty() { [ -z "$(ls -A "$TMPDIR")" ]; }
for engine in "${engines[@]}"; do
  out="kill-$engine"
  status=0
  LD_PRELOAD="$kill_shim" $engine --jobs 2 --outdir "$out" k1.422 k2.422 > kill.out 2> kill.err || status=$?
  [ "$status" -eq 0 ] || fail "$engine: into a fresh folder, killed at a hidden name (exit status $status)"
  [ "$(ls -A "$out" | tr '\n' ' ')" = "k1.png k2.png " ] || fail "$engine: a fresh folder holds $(ls -A "$out")"
  for k in k1 k2; do is_png "$out/$k.png" || fail "$engine: $out/$k.png is not whole"; done

  echo "an earlier picture" > "$out/k1.png"
  echo "an earlier picture" > "$out/k2.png"
  status=0
  LD_PRELOAD="$kill_shim" $engine --jobs 1 --outdir "$out" k1.422 k2.422 > /dev/null 2>&1 || status=$?
  [ "$status" -eq 137 ] || fail "$engine: over existing outputs, not killed at a hidden name (exit status $status)"
  no_leftovers
  [ "$engine" = free ] || for _ in $(seq 100); do tmp_empty && break; sleep 0.1; done
  hidden="$(cd "$out" && ls -A | grep '^\.k[12]\.png\.[A-Za-z0-9]\{6\}$' || true)"
  [ "$(echo "$hidden" | wc -w)" -eq 1 ] && is_png "$out/$hidden" ||
    fail "$engine: the kill did not leave the hidden copy this case is about: $(ls -A "$out")"
  [ "$(cat "$out/k1.png")" = "an earlier picture" ] || fail "$engine: the killed run replaced k1.png"
  $engine --outdir "$out" k1.422 k2.422 > /dev/null 2> again.err || fail "$engine: the run after the kill: $(cat again.err)"
  [ "$(ls -A "$out" | tr '\n' ' ')" = "k1.png k2.png " ] || fail "$engine: the next run left $(ls -A "$out")"
done

# kill -9 at random moments of a free batch into fresh folders: never a
# hidden name, and every output named is whole.
for i in $(seq 8); do random_bytes "r$i.422" 614400; done  # 640 × 480
for round in $(seq 10); do
  out="random-$round"
  free --jobs 4 --outdir "$out" r*.422 > /dev/null 2>&1 &
  pid=$!
  sleep "0.$(printf %02d $((RANDOM % 40)))"
  kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  [ ! -d "$out" ] || [ -z "$(cd "$out" && ls -A | grep '^\.' || true)" ] ||
    fail "kill -9 at random, round $round: left $(ls -A "$out")"
  [ ! -d "$out" ] || for png in "$out"/*.png; do [ ! -e "$png" ] || is_png "$png" || fail "$png is not whole"; done
done

# --- A file cut short after its size was checked, at the read (or mapping)
# of its bytes: the converter's own reads, GIMP-free (through GIMP the
# plug-in reads, as the GIMP tests check). The reason, no SIGBUS, no output.
# A TIFF is cut at the first read or mapping past its first 1000 bytes
# (its header and directory), libtiff reading on from there.
for k in 1 2 3; do random_bytes "f$k.422" 614400; done
for k in 1 2 3; do python3 "$make_picture" tiff-plain "f$k.tif" 640 480; done
shrinks=(
  # case        | options                | cut, between f1 and f3 | output   | the reason
  "y4m-stdout   | --to y4m               | f2.422 | .422 |             | the file ended before the"
  "y4m-file     | --to y4m -o stream.y4m | f2.422 | .422 | stream.y4m  | the file ended before the"
  "picture      | --outdir cut           | f2.422 | .422 | cut/cut.png | the file ended before the"
  "tiff         | --encode --outdir cut  | f2.tif | .tif | cut/cut.422 | not a valid TIFF file (Read error"
)
for entry in "${shrinks[@]}"; do
  IFS='|' read -r name options cut beside output reason <<< "$entry"
  read -r name <<< "$name"
  read -r cut <<< "$cut"
  read -r beside <<< "$beside"
  read -r output <<< "$output"
  reason="${reason# }"
  rm -rf cut
  cut_name="cut.${cut##*.}"
  cp "$cut" "$cut_name"
  status=0
  # shellcheck disable=SC2086
  RAWYUV_SHRINK_FILE="$work/$cut_name" RAWYUV_SHRINK_TO=1000 RAWYUV_SHRINK_AT_READ=1 \
    LD_PRELOAD="$shrink_shim" free $options "f1$beside" "$cut_name" "f3$beside" > shrink.out 2> shrink.err ||
    status=$?
  [ "$status" -eq 1 ] || fail "$name: a file cut short gave exit status $status: $(cat shrink.err)"
  grep -qF "failed: $cut_name: " shrink.err && grep -F "failed: $cut_name: " shrink.err | grep -qF "$reason" ||
    fail "$name: not the file's own reason: $(cat shrink.err)"
  [ -z "$output" ] || [ ! -e "$output" ] || fail "$name: $output was written"
done
echo "the converter's outputs under hostile use on GIMP $host: all checks passed"
