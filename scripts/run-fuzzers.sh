#!/usr/bin/env bash
# Runs the libFuzzer targets of a `make fuzz` build, each for a bounded
# time, from its committed seeds into a scratch corpus, and prints per
# target the executions, coverage and any crash file. Fails when a target
# stops on a finding (crash, leak, timeout, out of memory) or leaves one.
#
#   scripts/run-fuzzers.sh --build build-fuzz --out out/fuzz --seconds 60 \
#       [--parallel 1] target...
set -uo pipefail

build=build-fuzz
out=out/fuzz
seconds=60
parallel=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    -*) echo "run-fuzzers.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || { echo "run-fuzzers.sh: no targets" >&2; exit 2; }

here=$(cd "$(dirname "$0")/.." && pwd)

# Inputs stay small so that each execution is quick: the geometry guess
# reads at most 25 bytes, the rest a short row or a file of a few KB.
max_len_of() {
  case "$1" in
    fuzz_guess_geometry) echo 64 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  local target=$1
  local corpus=$out/corpus/$target artifacts=$out/artifacts/$target/
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  # Standard output is closed: the guess explains each miss there.
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len_of "$target")" \
      -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" "$here/fuzz/corpus/$target" \
      > "$out/$target.log" 2>&1
  echo $? > "$out/$target.rc"
}

mkdir -p "$out"
running=0
for target in "${targets[@]}"; do
  [ -x "$build/fuzz/$target" ] || { echo "run-fuzzers.sh: $build/fuzz/$target is not built" >&2; exit 2; }
  echo "Fuzzing $target for ${seconds} s ..."
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-22s %12s %9s %7s %7s %12s  %s\n' target executions exec/s cov ft corpus findings
for target in "${targets[@]}"; do
  log=$out/$target.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: [0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<< "$last")
  findings=$(find "$out/artifacts/$target" -type f | sort)
  rc=$(cat "$out/$target.rc")
  printf '%-22s %12s %9s %7s %7s %12s  %s\n' "$target" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
      "${ft:-?}" "${corp:-?}" "${findings:-none}"
  if [ "$rc" != 0 ] || [ -n "$findings" ]; then
    failed=1
    echo "  $target stopped with status $rc; its log: $log" >&2
    grep -m 5 -E 'ERROR|check failed|runtime error|SUMMARY' "$log" | sed 's/^/  /' >&2
  fi
done
[ "$failed" -eq 0 ] || { echo "Fuzzing found faults: replay a file with $build/fuzz/<target> <file>" >&2; exit 1; }
echo "No findings. Scratch corpora in $out/corpus/, logs in $out/."
