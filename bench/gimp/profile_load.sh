#!/usr/bin/env bash
# Where the time of a load goes: runs gimp-console-2.10 under `perf record`
# (GIMP and every plug-in it starts), loads the largest HiRes picture a few
# times each way, and prints for each load the CPU time of every process
# and thread and their hottest symbols. Needs the inputs that
# gimp_load_bench.sh leaves in its data folder, and linux-perf.
#
#   profile_load.sh --build DIR --out DIR [--procs "1 4"] [--cpus LIST]
#
# Samples are taken at 4 kHz of CPU clock per thread; perf uses the wall
# clock, so that each load's own samples can be cut out by the times that
# Script-Fu prints around it.
set -euo pipefail

build="build-bench"
out="out/bench"
procs="1 4"
cpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --out) out="${2:?}"; shift 2 ;;
    --procs) procs="${2:?}"; shift 2 ;;
    --cpus) cpus="${2:?}"; shift 2 ;;
    *) echo "profile_load: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
die() { echo "profile_load: $*" >&2; exit 1; }
command -v perf >/dev/null || die "perf not found (Debian package linux-perf)"
out="$(realpath "$out")"
yuv="$out/data/hires-5x5-1904x1270.422"
[ -s "$yuv" ] || die "no $yuv: run gimp_load_bench.sh first"

work="$(mktemp -d "${TMPDIR:-/tmp}/rawyuv-profile.XXXXXX")"
trap 'rm -rf "$work"' EXIT
session="$(realpath "$build")/gimp-session"

{
  cat <<'EOF'
(define (say . parts) (gimp-message (apply string-append parts)))
(define (now) (let ((t (gettimeofday))) (+ (* (car t) 1000000) (cadr t))))
(define (int32-bytes v)
  (list (modulo v 256) (modulo (quotient v 256) 256)
        (modulo (quotient v 65536) 256) (modulo (quotient v 16777216) 256)))
(define (store-record procs)
  (let ((bytes (apply append (map int32-bytes (list 1 procs 1904 1270 5 5 0)))))
    (gimp-procedural-db-set-data "file-raw-yuv-422-load" (length bytes) (list->vector bytes))))
(define (span name thunk)
  (let* ((t0 (now)) (image (thunk)) (t1 (now)))
    (gimp-image-delete image)
    (say "@@SPAN " name " " (number->string t0) " " (number->string t1))))
EOF
  for round in 1 2; do
    echo "(span \"ceiling-tiles\" (lambda () (car (bench-raw-yuv-422-ceiling RUN-NONINTERACTIVE 1904 1270 5 5 4))))"
    for p in $procs; do
      echo "(store-record $p)"
      echo "(span \"yuv-$p\" (lambda () (car (file-raw-yuv-422-load RUN-NONINTERACTIVE \"$yuv\" \"$yuv\"))))"
    done
  done
} > "$work/profile.scm"

"$session" --plugin "$build/plug-ins/file-raw-yuv-422" \
  --plugin "$build/bench/bench-raw-yuv-422-ceiling" --script "$work/profile.scm" -- \
  ${cpus:+taskset -c "$cpus"} perf record -q -k CLOCK_REALTIME -F 4000 -g -o "$work/perf.data" -- \
  > "$work/gimp.log" 2>&1 || { tail -20 "$work/gimp.log" >&2; die "GIMP under perf failed"; }

report="$out/profile-load.txt"
{
  echo "perf profile of loads of the 9520x6350 HiRes picture (second of two rounds each)"
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)${cpus:+, GIMP on CPUs $cpus only}"
  # The second round of each case: the first warms the page cache.
  grep '@@SPAN' "$work/gimp.log" | sed 's/^.*@@SPAN //' | awk '{ n[$1]++; if (n[$1] == 2) print }' |
  while read -r name t0 t1; do
    range="$((t0 / 1000000)).$(printf %06d $((t0 % 1000000))),$((t1 / 1000000)).$(printf %06d $((t1 % 1000000)))"
    echo
    echo "=== $name: wall $(( (t1 - t0) / 1000 )) ms; CPU ms per thread (samples / 4):"
    perf report -i "$work/perf.data" --time "$range" -n --no-children --sort comm,pid --stdio -g none \
      < /dev/null 2>/dev/null | awk '/^#/ || NF == 0 { next } { print }' | awk '$2 >= 20 { printf "  %-18s %-26s %7.0f ms\n", $3, $4, $2 / 4 }'
    echo "  hottest symbols (share of all samples in the load):"
    perf report -i "$work/perf.data" --time "$range" --no-children --sort comm,sym --stdio -g none \
      < /dev/null 2>/dev/null | awk '/^#/ || NF == 0 { next } { print "  " $0 }' | head -14 || true
  done
} > "$report"
cat "$report"
