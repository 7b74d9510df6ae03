#!/usr/bin/env bash
# Hostile pictures for the GIMP-free converter (--encode), made at test
# time by hostile_pictures.py: decompression bombs in every format (a
# small file declaring a huge picture), a progressive JPEG of thousands of
# scans, empty and plain-text pictures. Each is refused with its reason,
# within a memory limit it would otherwise break, and the picture after it
# still converts (exit 1). Then pictures whose data is real but too large
# for the memory limit, alone and four side by side; and SIGINT, SIGTERM
# and SIGHUP while a picture is read, while a file waits for memory, and
# while a picture is written. Memory limits are a cgroup (v1, as root) made
# for each run, and ulimit -v.
#
#   convert_bombs.sh TOOL
set -euo pipefail
tool="$(realpath -- "$1")"
make_picture="$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")/hostile_pictures.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A child of this process's memory cgroup (v1), or none.
cgroup_base=""
if [ "$(id -u)" -eq 0 ] && [ -d /sys/fs/cgroup/memory ]; then
  cgroup_base="/sys/fs/cgroup/memory$(awk -F: '$2=="memory"{print $3}' /proc/self/cgroup)"
  [ -w "$cgroup_base" ] || cgroup_base=""
fi
[ -n "$cgroup_base" ] || echo "NOTE: no memory cgroup v1 to write to (root needed): the limits are ulimit -v only"
peak_mb=0
# within MEGABYTES COMMAND...: COMMAND in a memory cgroup of that limit
# (else under ulimit -v of it); sets peak_mb, what the group used at most.
within() {
  local limit=$(($1 * 1024 * 1024)) status=0
  shift
  if [ -z "$cgroup_base" ]; then
    (ulimit -v $((limit / 1024)); exec "$@") || status=$?
    peak_mb=0
    return "$status"
  fi
  local group="$cgroup_base/convert-bombs-$$"
  mkdir "$group"
  echo "$limit" > "$group/memory.limit_in_bytes"
  # shellcheck disable=SC2016
  bash -c 'echo $$ > "$1/cgroup.procs"; shift; exec "$@"' within "$group" "$@" || status=$?
  peak_mb=$(($(cat "$group/memory.max_usage_in_bytes") / 1024 / 1024))
  rmdir "$group"
  return "$status"
}

# A grey picture that converts.
printf 'P6\n8 6\n255\n' > good.ppm
head -c 144 /dev/zero | tr '\0' '\200' >> good.ppm

# --- Bombs and refusals: "failed: NAME: reason", the next picture converted,
# exit 1, within 512 MB; where the reader must take memory only as data
# comes, the most the run may use.
bomb_cases=(
  # kind width height      | most MB | the reason
  "ppm-bomb 40000 40000    | 512 | not a valid PPM file (cut short: 40000 × 40000 pixels need 4800000000 bytes after the header, the file has 0)"
  "png-bomb 40000 40000    | 512 | its 65 bytes cannot hold the 40000 × 40000 pixels it declares"
  "jpeg-bomb 40000 40000   | 512 | its 1940 bytes cannot hold the 40000 × 40000 pixels it declares"
  "tiff-bomb 40000 40000   | 512 | not enough memory for a picture of 40000 × 40000 pixels"
  "tiff-rgba-bomb 40000 40000 | 512 | not enough memory for a picture of 40000 × 40000 pixels"
  "tiff-tiles 40000 40000  | 512 | its 197545 bytes cannot hold the 40000 × 40000 pixels it declares"
  "tiff-bomb 8000 8000     | 32  | not a valid TIFF file (Not enough data at scanline 0 (short 21000 bytes))"
  "tiff-rgba-bomb 8000 8000 | 100 | not a valid TIFF file (Decoding error at scanline 0)"
  "jpeg-scans 2048 2048 5000 | 512 | a progressive JPEG file of more than 500 scans"
  "ppm-empty               | 512 | the file declares an empty picture (0 × 0 pixels)"
  "tiff-empty              | 512 | not a valid TIFF file (Cannot handle zero number of strips)"
  "plain-ppm               | 512 | a plain-text PPM (P3), which is not read; only binary PPM (P6) and PGM (P5)"
  "plain-pgm               | 512 | a plain-text PGM (P2), which is not read; only binary PPM (P6) and PGM (P5)"
)
for entry in "${bomb_cases[@]}"; do
  IFS='|' read -r made most reason <<< "$entry"
  read -r -a made <<< "$made"
  most="${most// /}"
  reason="${reason# }"
  name="${made[0]}.in"
  python3 "$make_picture" "${made[0]}" "$name" "${made[@]:1}"
  rm -rf out
  status=0
  within 512 "$tool" --encode --jobs 1 --outdir out "$name" good.ppm > bomb.out 2> bomb.err || status=$?
  [ "$status" -eq 1 ] || fail "${made[*]}: exit status $status, not 1: $(cat bomb.err)"
  grep -qxF "failed: $name: Could not read '$work/$name': $reason" bomb.err ||
    fail "${made[*]}: not 'failed: $name: ... $reason' in: $(cat bomb.err)"
  grep -qxF "good.ppm -> out/good.422" bomb.out || fail "${made[*]}: the picture after it was not converted"
  [ "$(ls -A out)" = good.422 ] || fail "${made[*]}: left $(ls -A out)"
  [ "$peak_mb" -le "$most" ] || fail "${made[*]}: took $peak_mb MB, more than $most MB"
  echo "${made[*]}: refused, $peak_mb MB at most"
  rm -f "$name"
done

# --- Real pictures larger than the limit: refused before they are had,
# alone; four side by side (--jobs 4) take turns within the limit, in both
# directions; four bombs side by side fail each. 6000 × 6600 is 119 MB of
# pixels.
python3 - <<'EOF'
row = bytes(range(256)) * 141
with open("big1.ppm", "wb") as f:
    f.write(b"P6\n6000 6600\n255\n")
    for y in range(6600):
        f.write(row[y % 256:y % 256 + 18000])
EOF
for i in 2 3 4; do cp big1.ppm big$i.ppm; done
"$tool" --encode --outdir . big1.ppm > /dev/null
for i in 2 3 4; do cp big1.422 big$i.422; done
python3 "$make_picture" ppm-bomb b1.ppm 26000 26000
python3 "$make_picture" png-bomb b2.png 26000 26000
python3 "$make_picture" jpeg-bomb b3.jpg 26000 26000
python3 "$make_picture" tiff-bomb b4.tif 26000 26000
memory_cases=(
  # limit MB | limited by | exit | options and inputs                                 | converted
  "100 | cgroup | 1 | --encode --jobs 1 big1.ppm good.ppm                                 | good.ppm"
  "220 | ulimit | 1 | --encode --jobs 1 big1.ppm good.ppm                                 | good.ppm"
  "400 | cgroup | 0 | --encode --jobs 4 big1.ppm big2.ppm big3.ppm big4.ppm good.ppm       | big1.ppm big2.ppm big3.ppm big4.ppm good.ppm"
  "512 | cgroup | 1 | --encode --jobs 4 b1.ppm b2.png b3.jpg b4.tif good.ppm            | good.ppm"
  "400 | cgroup | 0 | --width 6000 --height 6600 --format ppm --jobs 4 big1.422 big2.422 big3.422 big4.422 | big1.422 big2.422 big3.422 big4.422"
)
for entry in "${memory_cases[@]}"; do
  IFS='|' read -r limit by expected options converted <<< "$entry"
  limit="${limit// /}"
  by="${by// /}"
  expected="${expected// /}"
  read -r -a options <<< "$options"
  read -r -a converted <<< "$converted"
  what="$limit MB $by, ${options[*]}"
  if [ "$by" = cgroup ] && [ -z "$cgroup_base" ]; then
    echo "SKIPPED: $what: no cgroup here"
    continue
  fi
  rm -rf out
  status=0
  if [ "$by" = cgroup ]; then
    within "$limit" "$tool" --outdir out "${options[@]}" > memory.out 2> memory.err || status=$?
  else
    (ulimit -v $((limit * 1024)); exec "$tool" --outdir out "${options[@]}") > memory.out 2> memory.err || status=$?
  fi
  [ "$status" -eq "$expected" ] || fail "$what: exit status $status, not $expected: $(cat memory.err)"
  for input in "${converted[@]}"; do
    grep -qF "$input -> out/" memory.out || fail "$what: $input not converted: $(cat memory.err)"
  done
  [[ " ${options[*]} " != *" big1.ppm good.ppm "* ]] ||
    grep -qxF "failed: big1.ppm: Could not read '$work/big1.ppm': not enough memory for a picture of 6000 × 6600 pixels" memory.err ||
    fail "$what: big1.ppm not refused for memory: $(cat memory.err)"
  echo "$what: as expected, $peak_mb MB at most"
done

# --- SIGINT, SIGTERM, SIGHUP while the work goes on: the run ends at once
# (130, 143, 129), long before the work would, and leaves no output. The
# long JPEG (12288 × 12288, 490 scans) takes this converter seconds; the
# second one waits for the memory the first holds; the random .422 of
# 8000 × 6000 takes seconds to compress at level 9; a y4m stream into a
# pipe whose reader takes nothing waits in its write, the pipe full.
python3 "$make_picture" jpeg-scans long1.jpg 12288 12288 490
cp long1.jpg long2.jpg
head -c 96000000 /dev/urandom > noise.422
for k in 1 2 3; do head -c 614400 /dev/urandom > "frame$k.422"; done
busy() {  # busy PID: it has used half a second of CPU (it is at its work)
  local ticks
  ticks="$(awk '{print $14 + $15}' "/proc/$1/stat" 2> /dev/null)" || return 1
  [ "$ticks" -ge $(($(getconf CLK_TCK) / 2)) ]
}
blocked() {  # blocked PID: it wrote its first frame and sleeps in the next
  grep -q -- "-> standard output" stop.err && [ "$(awk '{print $3}' "/proc/$1/stat" 2> /dev/null)" = S ]
}
stop_cases=(
  # signal | limit MB | what it is doing        | at it when | output  | options and inputs
  "INT     | 0        | reading a JPEG          | busy       | stop.out | --outdir out --encode long1.jpg"
  "TERM    | 1000     | waiting for memory      | busy       | stop.out | --outdir out --encode --jobs 2 long1.jpg long2.jpg"
  "HUP     | 0        | writing a PNG           | busy       | stop.out | --outdir out --png-compression 9 --width 8000 --height 6000 noise.422"
  "INT     | 0        | streaming into a full pipe | blocked | stalled  | --to y4m --width 640 --height 480 frame1.422 frame2.422 frame3.422"
  "TERM    | 0        | streaming into a full pipe | blocked | stalled  | --to y4m --width 640 --height 480 frame1.422 frame2.422 frame3.422"
)
for entry in "${stop_cases[@]}"; do
  IFS='|' read -r signal limit doing ready output options <<< "$entry"
  signal="${signal// /}"
  limit="${limit// /}"
  ready="${ready// /}"
  output="${output// /}"
  doing="$(echo $doing)"
  read -r -a options <<< "$options"
  if [ "$limit" -ne 0 ] && [ -z "$cgroup_base" ]; then
    echo "SKIPPED: $signal while $doing: no cgroup here"
    continue
  fi
  rm -rf out
  mkdir out
  if [ "$output" = stalled ]; then
    rm -f stalled
    mkfifo stalled
    exec 7<> stalled  # held open, never read: the pipe fills and its writer waits
  fi
  run=(env --default-signal=INT "$tool" "${options[@]}")
  [ "$limit" -eq 0 ] || run=(within "$limit" "${run[@]}")
  "${run[@]}" > "$output" 2> stop.err &
  pid=$!
  # The converter itself (within: the shell that execs it).
  for _ in $(seq 600); do
    converter="$(pgrep -P "$pid" -f yuv422-convert || echo "$pid")"
    "$ready" "$converter" && break
    sleep 0.05
  done
  "$ready" "$converter" || fail "$signal while $doing: the work did not start: $(cat stop.err)"
  start="$(date +%s%N)"
  kill -s "$signal" "$converter"
  for _ in $(seq 60); do kill -0 "$converter" 2> /dev/null || break; sleep 0.05; done
  if kill -0 "$converter" 2> /dev/null; then
    kill -KILL "$converter"
    fail "$signal while $doing: still running 3 s after the signal: $(cat stop.err)"
  fi
  status=0
  wait "$pid" || status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  [ "$output" != stalled ] || exec 7<&-
  case "$signal" in INT) expected=130 ;; TERM) expected=143 ;; HUP) expected=129 ;; esac
  [ "$status" -eq "$expected" ] || fail "$signal while $doing: exit status $status, not $expected: $(cat stop.err)"
  grep -q "stopped by SIG$signal" stop.err || fail "$signal while $doing: no word of the stop: $(cat stop.err)"
  [ "$ms" -lt 3000 ] || fail "$signal while $doing: the run ended $ms ms after the signal"
  [ -z "$(ls -A out)" ] || fail "$signal while $doing: left $(ls -A out)"
  echo "SIG$signal while $doing: ended $ms ms after it"
done
echo "the converter's hostile pictures: all checks passed"
