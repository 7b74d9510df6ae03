#!/usr/bin/env bash
# End-to-end load benchmark in a real gimp-console-2.10.
#
# Times, inside one GIMP batch, the load of the same pictures
#   - as .422 HiRes files through file-raw-yuv-422-load, with 1, 2, 4 and 8
#     processors (a stored record sets num_processors; the geometry is
#     guessed from the file size),
#   - as binary PPM through GIMP's own file-pnm-load,
#   - and from bench-raw-yuv-422-ceiling, a plug-in that reads no file and
#     converts nothing: what GIMP needs to receive a picture of that size,
#     as whole tiles without fetching them first, the way the loader hands
#     its bands over ("ceiling-tiles"), and through pixel regions in 64-row
#     jobs, the way loads went before ("ceiling-jobs").
# Script-Fu's (gettimeofday) gives the wall time of each call, from the
# moment the PDB call starts until the image id is back (plug-in start,
# decoding, tile transfer, plug-in exit). Cases run interleaved, round after
# round, so that a busy moment of the machine spreads over all of them; the
# first round warms the page cache and is not counted. Every image is
# deleted right after its load.
#
# A second GIMP start measures the peak memory of the plug-in process for
# the largest picture, sequential and parallel (--memory-procs), by running
# it under /usr/bin/time through GIMP's plug-in debug wrapper.
#
#   gimp_load_bench.sh --build DIR --out DIR [--rounds N] [--procs "1 2 4 8"]
#                      [--sizes "2x2:1920x1080 5x5:1904x1270"] [--no-memory]
#                      [--memory-procs "1 2 4 8 32"]
#                      [--plot PNG] [--cpus LIST] [--cache DIR]
#
# --cache keeps GIMP's XDG cache (babl, fontconfig) in DIR across runs, as a
# user's GIMP has it; by default every run starts with an empty one.
# --cpus runs GIMP and its plug-ins on the given CPUs only (taskset -c), to
# see how much of a load is the wake-up latency between GIMP and the
# plug-in, which take turns on every tile.
set -euo pipefail

build="build-bench"
out="out/bench"
rounds=5
procs="1 2 4 8"
memory_procs="1 2 4 8 32"
sizes="2x2:1920x1080 5x5:1904x1270"
memory=1
plot=""
cpus=""
cache=""

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --out) out="${2:?}"; shift 2 ;;
    --rounds) rounds="${2:?}"; shift 2 ;;
    --procs) procs="${2:?}"; shift 2 ;;
    --sizes) sizes="${2:?}"; shift 2 ;;
    --no-memory) memory=0; shift ;;
    --memory-procs) memory_procs="${2:?}"; shift 2 ;;
    --plot) plot="${2:?}"; shift 2 ;;
    --cpus) cpus="${2:?}"; shift 2 ;;
    --cache) cache="${2:?}"; shift 2 ;;
    -h|--help) sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "gimp_load_bench: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

die() { echo "gimp_load_bench: $*" >&2; exit 1; }

plugin="$build/plug-ins/file-raw-yuv-422"
ceiling="$build/bench/bench-raw-yuv-422-ceiling"
pattern="$build/yuv422-pattern"
for f in "$plugin" "$ceiling" "$pattern"; do
  [ -x "$f" ] || die "missing $f (configure with -DRAWYUV_BUILD_BENCH=ON and build)"
done
command -v gimp-console-2.10 >/dev/null || die "gimp-console-2.10 not found (Debian package 'gimp')"

mkdir -p "$out/data"
out="$(realpath "$out")"
data="$out/data"
work="$(mktemp -d "${TMPDIR:-/tmp}/rawyuv-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
if [ -z "$cache" ]; then cache="$work/cache"; else mkdir -p "$cache"; cache="$(realpath "$cache")"; fi

bench_dir="$(dirname "${BASH_SOURCE[0]}")"
session="$(realpath "$build")/gimp-session"

# Runs one batch script in a fresh private profile; extra environment
# assignments may come first. Leaves the console in $work/<name>.log.
run_gimp() {
  local name="$1"; shift
  env "$@" "$session" --plugin "$plugin" --plugin "$ceiling" --cache-dir "$cache" \
    --timeout 900 --script "$work/$name.scm" -- ${cpus:+taskset -c "$cpus"} stdbuf -oL -eL \
    > "$work/$name.log" 2>&1 ||
    { tail -30 "$work/$name.log" >&2; die "GIMP batch '$name' failed"; }
}

cat > "$work/prelude.scm" <<'EOF'
(define bench-last-error "")
(define (*error-hook* . args)
  (set! bench-last-error (if (and (pair? args) (string? (car args))) (car args) "error"))
  (apply throw args))
(define (bench-say . parts) (gimp-message (apply string-append parts)))
(define (bench-now) (let ((t (gettimeofday))) (+ (* (car t) 1000000) (cadr t))))
(define (bench-int32-bytes v)
  (list (modulo v 256) (modulo (quotient v 256) 256)
        (modulo (quotient v 65536) 256) (modulo (quotient v 16777216) 256)))
; The stored load record: valid, num_processors, width, height, across, down, raw_type.
(define (bench-store-record procs w h sx sy)
  (let ((bytes (apply append (map bench-int32-bytes (list 1 procs w h sx sy 0)))))
    (gimp-procedural-db-set-data "file-raw-yuv-422-load" (length bytes) (list->vector bytes))))
; Times (thunk), which gives a new image, and deletes the image.
(define (bench-measure name round expect-width thunk)
  (catch (bench-say "@@BENCH-FAIL " name " " bench-last-error)
    (let* ((t0 (bench-now))
           (image (thunk))
           (t1 (bench-now))
           (width (car (gimp-image-width image))))
      (gimp-image-delete image)
      (if (= width expect-width)
          (bench-say "@@BENCH " name " " (number->string round) " " (number->string (- t1 t0)))
          (bench-say "@@BENCH-FAIL " name " width " (number->string width))))))
EOF

# --- The pictures: a pattern as PPM, and the same pixels written as .422 by
# the plug-in's own writer. Kept in $data between runs.
prep="(load \"$work/prelude.scm\")"
need_prep=0
for size in $sizes; do
  [[ "$size" =~ ^([1-5])x([1-5]):([0-9]+)x([0-9]+)$ ]] || die "bad size '$size' (AxB:WxH)"
  sx="${BASH_REMATCH[1]}" sy="${BASH_REMATCH[2]}" w="${BASH_REMATCH[3]}" h="${BASH_REMATCH[4]}"
  W=$((w * sx)) H=$((h * sy))
  ppm="$data/pattern-${W}x${H}.ppm"
  yuv="$data/hires-${sx}x${sy}-${w}x${h}.422"
  [ -s "$ppm" ] || "$pattern" "$W" "$H" "$ppm"
  if [ ! -s "$yuv" ] || [ "$(stat -c %s "$yuv")" -ne $((W * H * 2)) ] || [ "$yuv" -ot "$ppm" ]; then
    need_prep=1
    prep+="
(let* ((image (car (file-pnm-load RUN-NONINTERACTIVE \"$ppm\" \"$ppm\")))
       (drawable (car (gimp-image-get-active-drawable image))))
  (file-raw-yuv-422-save RUN-NONINTERACTIVE image drawable \"$yuv.tmp\" \"$yuv.tmp\" 0 $sx $sy)
  (gimp-image-delete image))"
  fi
done
if [ "$need_prep" -eq 1 ]; then
  echo "$prep" > "$work/prep.scm"
  echo "Writing the .422 inputs with the plug-in's writer ..."
  run_gimp prep
  for f in "$data"/*.422.tmp; do mv "$f" "${f%.tmp}"; done
fi

# --- The timed batch.
cases=""
for size in $sizes; do
  [[ "$size" =~ ^([1-5])x([1-5]):([0-9]+)x([0-9]+)$ ]]
  sx="${BASH_REMATCH[1]}" sy="${BASH_REMATCH[2]}" w="${BASH_REMATCH[3]}" h="${BASH_REMATCH[4]}"
  W=$((w * sx)) H=$((h * sy))
  ppm="$data/pattern-${W}x${H}.ppm"
  yuv="$data/hires-${sx}x${sy}-${w}x${h}.422"
  tag="${W}x${H}"
  for p in $procs; do
    cases+="  (bench-store-record $p $w $h $sx $sy)
  (bench-measure \"$tag yuv $p\" round $W (lambda () (car (file-raw-yuv-422-load RUN-NONINTERACTIVE \"$yuv\" \"$yuv\"))))
"
  done
  cases+="  (bench-measure \"$tag ppm 0\" round $W (lambda () (car (file-pnm-load RUN-NONINTERACTIVE \"$ppm\" \"$ppm\"))))
  (bench-measure \"$tag ceiling-jobs 0\" round $W (lambda () (car (bench-raw-yuv-422-ceiling RUN-NONINTERACTIVE $w $h $sx $sy 0))))
  (bench-measure \"$tag ceiling-tiles 0\" round $W (lambda () (car (bench-raw-yuv-422-ceiling RUN-NONINTERACTIVE $w $h $sx $sy 4))))
"
done
cat > "$work/bench.scm" <<EOF
(load "$work/prelude.scm")
(define (bench-round round)
$cases)
(let loop ((round 0))
  (if (<= round $rounds)
      (begin (bench-round round) (loop (+ round 1)))))
(bench-say "@@BENCH-DONE")
EOF

echo "Timing loads in gimp-console-2.10: $rounds rounds after one warm-up round ..."
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
run_gimp bench
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
grep -q '@@BENCH-DONE' "$work/bench.log" || { tail -30 "$work/bench.log" >&2; die "the timed batch did not finish"; }
if grep -q '@@BENCH-FAIL' "$work/bench.log"; then
  grep '@@BENCH-FAIL' "$work/bench.log" >&2
  die "some loads failed"
fi

# Raw figures: tag kind procs round ms
sed -n 's/^script-fu-Warning: @@BENCH \([^ ]*\) \([^ ]*\) \([0-9]*\) \([0-9]*\) \([0-9]*\)$/\1\t\2\t\3\t\4\t\5/p' \
  "$work/bench.log" | awk -F'\t' -v OFS='\t' '{ print $1, $2, $3, $4, sprintf("%.1f", $5 / 1000.0) }' \
  > "$out/gimp-load-raw.tsv"

# Median and minimum per case, warm-up round left out.
{
  printf 'picture\tkind\tprocessors\tmedian_ms\tmin_ms\truns\n'
  awk -F'\t' '$4 > 0' "$out/gimp-load-raw.tsv" | sort -t$'\t' -k1,1 -k2,2 -k3,3n -k5,5n |
    awk -F'\t' -v OFS='\t' '
      function flush() {
        if (n == 0) return
        med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        print key_tag, key_kind, key_procs, sprintf("%.1f", med), sprintf("%.1f", v[1]), n
        n = 0
      }
      { key = $1 SUBSEP $2 SUBSEP $3
        if (key != last) { flush(); last = key; key_tag = $1; key_kind = $2; key_procs = $3 }
        v[++n] = $5 }
      END { flush() }'
} > "$out/gimp-load.tsv"

# --- Peak memory of the plug-in process for the largest picture.
if [ "$memory" -eq 1 ]; then
  largest="${sizes##* }"
  [[ "$largest" =~ ^([1-5])x([1-5]):([0-9]+)x([0-9]+)$ ]]
  sx="${BASH_REMATCH[1]}" sy="${BASH_REMATCH[2]}" w="${BASH_REMATCH[3]}" h="${BASH_REMATCH[4]}"
  W=$((w * sx)) H=$((h * sy))
  yuv="$data/hires-${sx}x${sy}-${w}x${h}.422"
  mem_cases=""
  for p in $memory_procs; do
    mem_cases+="(bench-store-record $p $w $h $sx $sy)
(bench-measure \"${W}x${H} yuv $p\" 1 $W (lambda () (car (file-raw-yuv-422-load RUN-NONINTERACTIVE \"$yuv\" \"$yuv\"))))
"
  done
  cat > "$work/memory.scm" <<EOF
(load "$work/prelude.scm")
$mem_cases(bench-say "@@BENCH-DONE")
EOF
  echo "Measuring the plug-in's peak memory ..."
  : > "$work/peak.txt"
  # GIMP starts the plug-in named in GIMP_PLUGIN_DEBUG_WRAP (its "run"
  # calls) as: <wrapper words> <plug-in> <libgimp arguments>.
  run_gimp memory GIMP_PLUGIN_DEBUG_WRAP=file-raw-yuv-422 \
    GIMP_PLUGIN_DEBUG_WRAPPER="/usr/bin/time -a -o $work/peak.txt -f %M"
  grep -q '@@BENCH-DONE' "$work/memory.log" || die "the memory batch did not finish"
  # One line per wrapped run, in call order; GIMP wraps no query or init run.
  [ "$(grep -cE '^[0-9]+$' "$work/peak.txt")" -eq "$(echo $memory_procs | wc -w)" ] ||
    die "expected one peak figure per load in $work/peak.txt"
  {
    printf 'picture\tprocessors\tpeak_rss_mib\n'
    paste <(for p in $memory_procs; do echo "$p"; done) <(grep -E '^[0-9]+$' "$work/peak.txt") |
      awk -F'\t' -v OFS='\t' -v tag="${W}x${H}" '$2 != "" { print tag, $1, sprintf("%.1f", $2 / 1024.0) }'
  } > "$out/gimp-peak-memory.tsv"
fi

{
  echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "load average before: $load_before, after: $load_after"
  echo "rounds: $rounds (after one warm-up round)${cpus:+, GIMP and plug-ins on CPUs $cpus only}"
} > "$out/gimp-load-machine.txt"

"$bench_dir/gimp_load_report.sh" "$out" ${plot:+--plot "$plot"}
