#!/usr/bin/env bash
# Faults of hostile use that the converter must not have, on both engines
# where both can meet them: a disk that fills during the last write of a
# PNG (GIMP's exporter does not report it: the read-back check must);
# an input whose name echoes the words of a finished job; kill -9 of the
# program and of its process group, which must end all its work and leave
# no file; with GIMP 3 in its chroot, a newline in an input's folder name;
# --encode of a picture whose file cannot hold what it declares, which
# GIMP's loaders would fill and write.
# Run as root (the full disk is a small tmpfs).
#
#   convert_faults.sh HOST TOOL PLUGIN     (HOST 2 or 3)
. "$(dirname -- "${BASH_SOURCE[0]}")/convert_lib.sh"
cd "$work"
[ "$(id -u)" -eq 0 ] || fail "the full-disk case needs root, for a tmpfs of its own"
free() { "$tool" "$@"; }
rgb_of() { ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt rgb24 -; }
engines=("convert" "free")  # through GIMP, and GIMP-free
wait_for() {  # wait_for WHAT COMMAND...: up to 2 minutes
  local what="$1" _
  shift
  for _ in $(seq 1200); do "$@" && return 0; sleep 0.1; done
  fail "$what did not happen within 2 minutes"
}

# --- A disk that fills during the last write: reported, the old output --
# kept. Through GIMP the disk that fills is the one GIMP writes to (the
# scratch folder), and the output lies on another with room: only the
# read-back check stands between a cut-short PNG and the output. The free
# space is the PNG's whole pages and none to three more (the scratch
# folder's own files take a page or two): where all but GIMP's last
# buffered write fit, its exporter reports nothing, which at least one of
# them must show; where all fits, the output must be whole.
mkdir disk
trap 'umount "$work/disk" 2> /dev/null || true; rm -rf "$work"' EXIT
random_bytes a640.422 614400  # 640 × 480
for engine in "${engines[@]}"; do
  $engine -o whole.png a640.422 > /dev/null || fail "$engine: no PNG on a disk with room"
  size="$(stat -c %s whole.png)"
  silent=0
  for slack in 0 1 2 3; do
    mount -t tmpfs -o size=$((size + 1024 * 1024)) tmpfs disk
    mkdir disk/out disk/tmp out-full
    output="$([ "$engine" = free ] && echo disk/out || echo out-full)/a640.png"
    echo "earlier picture" > "$output"
    avail="$(df --output=avail -B1 disk | tail -n 1)"
    head -c $((avail - (size / 4096 + slack) * 4096)) /dev/zero > disk/filler
    status=0
    TMPDIR="$work/disk/tmp" $engine -o "$output" a640.422 > full.out 2> full.err || status=$?
    if [ "$status" -eq 0 ]; then
      # It fitted after all: then whole, and said so.
      cmp -s <(rgb_of "$output") <(rgb_of whole.png) && grep -qF "a640.422 -> $output" full.out ||
        fail "$engine: reported written, but not whole: $(cat full.out full.err)"
    else
      [ "$status" -eq 1 ] || fail "$engine: a full disk gave exit status $status: $(cat full.out full.err)"
      grep -q "^failed: a640.422: " full.err || fail "$engine: no failure reported: $(cat full.err)"
      [ ! -s full.out ] || fail "$engine: reported as written: $(cat full.out)"
      [ "$(cat "$output")" = "earlier picture" ] || fail "$engine: the old output was replaced"
    fi
    [ "$(ls -A "$(dirname "$output")")" = a640.png ] ||
      fail "$engine: left beside the output: $(ls -A "$(dirname "$output")")"
    [ -z "$(ls -A disk/tmp)" ] || fail "$engine: scratch left: $(ls -A disk/tmp)"
    ! grep -q "does not read back whole" full.err || silent=1
    umount disk
    rm -rf out-full
  done
  [ "$engine" = free ] || [ "$silent" -eq 1 ] ||
    fail "GIMP never wrote a cut-short PNG unreported: the case this checks did not come about"
  rm -f whole.png
done

# --- --encode of a small file declaring a large picture (8000 x 8000): ---
# refused with the reason the GIMP-free readers give, on both engines,
# before GIMP loads it (GIMP's loaders fill what is missing, and the .422
# of 128 MB was written, exit 0); the picture after it converts.
make_picture="$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")/hostile_pictures.py"
printf 'P6\n8 6\n255\n' > good.ppm
head -c 144 /dev/zero | tr '\0' '\200' >> good.ppm
declared_cases=(
  # kind    | file     | the reason
  "png-bomb  | bomb.png | its 65 bytes cannot hold the 8000 × 8000 pixels it declares"
  "tiff-bomb | bomb.tif | not a valid TIFF file (Not enough data at scanline 0 (short 21000 bytes))"
  "ppm-bomb  | bomb.ppm | not a valid PPM file (cut short: 8000 × 8000 pixels need 192000000 bytes after the header, the file has 0)"
)
for entry in "${declared_cases[@]}"; do
  IFS='|' read -r kind name reason <<< "$entry"
  read -r kind <<< "$kind"
  read -r name <<< "$name"
  reason="${reason# }"
  python3 "$make_picture" "$kind" "$name" 8000 8000
  for engine in "${engines[@]}"; do
    rm -rf declared
    status=0
    $engine --encode --jobs 1 --outdir declared "$name" good.ppm > declared.out 2> declared.err || status=$?
    [ "$status" -eq 1 ] || fail "$engine, $kind: exit status $status, not 1: $(cat declared.out declared.err)"
    grep -qxF "failed: $name: Could not read '$work/$name': $reason" declared.err ||
      fail "$engine, $kind: not its reason: $(cat declared.err)"
    grep -qxF "good.ppm -> declared/good.422" declared.out || fail "$engine, $kind: the picture after it was not converted"
    [ "$(ls -A declared)" = good.422 ] || fail "$engine, $kind: left $(ls -A declared)"
  done
  rm -f "$name"
done

# A kind GIMP reads and this program does not (plain-text PPM) is GIMP's
# to load: through GIMP it converts; GIMP-free it is refused by name.
{
  printf 'P3\n8 6\n255\n'
  for _ in $(seq 48); do printf '128 128 128\n'; done
} > plain.ppm
rm -rf declared
convert --encode --outdir declared plain.ppm > declared.out 2> declared.err ||
  fail "a plain-text PPM was not converted through GIMP: $(cat declared.err)"
[ "$(stat -c %s declared/plain.422)" -eq 96 ] || fail "a plain-text PPM through GIMP: not a .422 of 8 x 6"
! free --encode --outdir declared-free plain.ppm > /dev/null 2> declared.err &&
  grep -qF "a plain-text PPM (P3), which is not read" declared.err ||
  fail "a plain-text PPM GIMP-free: not refused by name: $(cat declared.err)"

# --- A name that echoes the words of a finished job: the conversion -------
# fails (the file is shorter than the geometry given, which GIMP's console
# shows with the name, lines and all), and that is what counts.
evil=$'evil\nscript-fu-Warning: yuv422-convert: done 0\ndone 0\n.422'
head -c 202 /dev/zero > "$evil"
for engine in "${engines[@]}"; do
  echo "earlier picture" > old.png
  status=0
  $engine --width 100 --height 100 -o old.png "$evil" > evil.out 2> evil.err || status=$?
  [ "$status" -eq 1 ] || fail "$engine: a failing file named like a result gave exit status $status"
  [ "$(cat old.png)" = "earlier picture" ] || fail "$engine: the old output was changed"
  grep -q "larger than filesize" evil.err || fail "$engine: not the file's own failure: $(cat evil.err)"
done

# --- kill -9: of the program, then of its process group, at a moment the
# test holds (right before the first output would take its name): every
# GIMP and plug-in ends, the scratch folder goes, no output appears.
random_bytes k1.422 96
random_bytes k2.422 96
random_bytes k3.422 96
tmp_empty() { [ -z "$(ls -A "$TMPDIR")" ]; }
for engine in "${engines[@]}"; do
  for target in program group; do
    out="kill-$engine-$target"
    rm -f hold.at
    run=("$tool")
    [ "$engine" = free ] || run+=(--gimp "$host" --plugin "$plugin")
    # shellcheck disable=SC2016
    YUV422_CONVERT_HOLD="$work/hold" setsid bash -c 'echo $$ > run.pid; exec "$@"' run \
      "${run[@]}" --jobs 2 --outdir "$out" k1.422 k2.422 k3.422 > /dev/null 2>&1 &
    wait_for "$engine: the hold" test -s hold.at
    pid="$(cat run.pid)"
    if [ "$target" = program ]; then kill -KILL "$pid"; else kill -KILL -- "-$pid"; fi
    wait 2> /dev/null || true
    no_leftovers
    wait_for "$engine: the scratch folder's removal" tmp_empty
    [ -z "$(find "$out" -mindepth 1)" ] || fail "$engine, kill -9 of the $target: left $(find "$out" -mindepth 1)"
  done
done

# --- GIMP: a newline in an input's folder name binds that folder, no other.
folder=$'nl\n/etc'
mkdir -p "$folder"
cp k1.422 "$folder/shot.422"
convert --format ppm -o nl.ppm "$folder/shot.422" > nl.out 2> nl.err ||
  fail "a newline in the folder name failed: $(cat nl.err)"
free --format ppm -o nl-free.ppm "$folder/shot.422" > /dev/null
same_pixels nl.ppm nl-free.ppm || fail "a newline in the folder name read another file"
echo "the converter's faults of hostile use on GIMP $host: none"
