#!/usr/bin/env bash
# How a conversion ends early: SIGINT, SIGTERM and SIGHUP, through two
# GIMPs and GIMP-free, end every GIMP and plug-in the run started, and
# leave only the outputs it reported as complete, under their names, and
# nothing partial; a file that takes longer than its time limit fails with
# the reason, its GIMP is ended, and the files after it still convert.
#
#   convert_signals.sh HOST TOOL PLUGIN     (HOST 2 or 3)
. "$(dirname -- "${BASH_SOURCE[0]}")/convert_lib.sh"

# SIGINT, SIGTERM and SIGHUP at a moment the test holds (right before the
# first output would take its name, YUV422_CONVERT_HOLD), through GIMP and
# GIMP-free: exit 130, 143 or 129, every GIMP ended, no partial output,
# and what is there was reported and is whole.
mkdir "$work/in"
for name in a b c; do random_bytes "$work/in/$name.422" 96; done
for engine in gimp free; do
  run=("$tool")
  [ "$engine" = free ] || run+=(--gimp "$host" --plugin "$plugin")
  for signal in INT TERM HUP; do
    out="$work/out-$engine-$signal"
    rm -f "$work/hold.at"
    # (A program started in the background ignores SIGINT unless told not to.)
    YUV422_CONVERT_HOLD="$work/hold" env --default-signal=INT "${run[@]}" --jobs 2 --outdir "$out" \
      "$work/in/a.422" "$work/in/b.422" "$work/in/c.422" > "$work/$signal.out" 2> "$work/$signal.err" &
    pid=$!
    for _ in $(seq 1200); do [ -s "$work/hold.at" ] && break; sleep 0.1; done
    [ -s "$work/hold.at" ] || fail "$engine $signal: no conversion came to its end: $(cat "$work/$signal.err")"
    kill -s "$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    case "$signal" in INT) expected=130 ;; TERM) expected=143 ;; HUP) expected=129 ;; esac
    [ "$status" -eq "$expected" ] ||
      fail "$engine $signal: exit status $status, not $expected: $(cat "$work/$signal.err")"
    grep -q "stopped by SIG$signal" "$work/$signal.err" || fail "$engine $signal: no word: $(cat "$work/$signal.err")"
    ! grep -q " of 3 converted" "$work/$signal.err" ||
      fail "$engine $signal: the count of a batch run to its end: $(cat "$work/$signal.err")"
    no_leftovers
    [ -z "$(find "$out" -name '.*')" ] || fail "$engine $signal: partial outputs left: $(find "$out" -name '.*')"
    [ ! -e "$out/$(head -n 1 "$work/hold.at" | xargs basename)" ] ||
      fail "$engine $signal: the output held at its end was given its name"
    # What is there was reported, and is whole.
    for picture in "$out"/*.png; do
      [ -e "$picture" ] || continue
      grep -qF -- "-> $picture" "$work/$signal.out" || fail "$engine $signal: $picture is there, but was not reported"
      [ "$(identify -format %wx%h "$picture")" = 8x6 ] || fail "$engine $signal: $picture is not whole"
    done
  done
done
[ -z "$(ls -A "$TMPDIR")" ] || fail "scratch folders left: $(ls -A "$TMPDIR")"

# A limit of 1 s: the big picture (random 3840 × 2160, which takes GIMP
# seconds to write as PNG) is stopped, the small one after it converts.
random_bytes "$work/in/big.422" 16588800
random_bytes "$work/in/small.422" 96
status=0
"$tool" --gimp "$host" --plugin "$plugin" --jobs 1 --file-timeout 1 --outdir "$work/out-limit" \
  "$work/in/big.422" "$work/in/small.422" > "$work/limit.out" 2> "$work/limit.err" || status=$?
[ "$status" -eq 1 ] || fail "a file over its time limit gave exit status $status"
grep -qF "failed: $work/in/big.422: stopped after 1 s, the time limit for a file of 17 MB (--file-timeout sets another)" \
  "$work/limit.err" || fail "no reason for the time limit: $(cat "$work/limit.err")"
grep -qxF "$work/in/small.422 -> $work/out-limit/small.png" "$work/limit.out" ||
  fail "the file after the stopped one was not converted: $(cat "$work/limit.out" "$work/limit.err")"
[ ! -e "$work/out-limit/big.png" ] && [ -z "$(find "$work/out-limit" -name '.*')" ] ||
  fail "the stopped file left an output: $(ls -A "$work/out-limit")"
no_leftovers
echo "conversion tool's early ends on GIMP $host: all checks passed"
