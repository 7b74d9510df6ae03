#!/usr/bin/env bash
# How a conversion ends early, in a real GIMP: SIGINT and SIGTERM while two
# GIMPs convert end every GIMP and plug-in the run started, and leave only
# the outputs it reported as complete, under their names, and nothing
# partial; a file that takes longer than its time limit fails with the
# reason, its GIMP is ended, and the files after it still convert.
#
#   convert_signals.sh HOST TOOL PLUGIN     (HOST 2 or 3)
. "$(dirname -- "${BASH_SOURCE[0]}")/convert_lib.sh"

# Random 3840 × 2160 pictures take GIMP seconds to write as PNG.
mkdir "$work/in"
random_bytes "$work/in/a.422" 16588800
for name in b c; do cp "$work/in/a.422" "$work/in/$name.422"; done

for signal in INT TERM; do
  out="$work/out-$signal"
  # (A program started in the background ignores SIGINT unless told not to.)
  env --default-signal=INT "$tool" --gimp "$host" --plugin "$plugin" --jobs 2 --outdir "$out" \
    "$work/in/a.422" "$work/in/b.422" "$work/in/c.422" > "$work/$signal.out" 2> "$work/$signal.err" &
  run=$!
  for _ in $(seq 600); do
    compgen -G "$out/.*.partial.png" > /dev/null && break
    sleep 0.1
  done
  compgen -G "$out/.*.partial.png" > /dev/null || fail "$signal: no conversion began"
  kill -s "$signal" "$run"
  status=0
  wait "$run" || status=$?
  expected=$([ "$signal" = INT ] && echo 130 || echo 143)
  [ "$status" -eq "$expected" ] || fail "$signal: exit status $status, not $expected: $(cat "$work/$signal.err")"
  grep -q "stopped by SIG$signal" "$work/$signal.err" || fail "$signal: no word: $(cat "$work/$signal.err")"
  no_leftovers
  [ -z "$(find "$out" -name '.*')" ] || fail "$signal: partial outputs left: $(find "$out" -name '.*')"
  # What is there was reported, and complete.
  for picture in "$out"/*.png; do
    [ -e "$picture" ] || continue
    grep -qF -- "-> $picture" "$work/$signal.out" || fail "$signal: $picture is there, but was not reported"
    [ "$(identify -format %wx%h "$picture")" = 3840x2160 ] || fail "$signal: $picture is not whole"
  done
done

# A limit of 1 s: the big picture is stopped, the small one after it converts.
random_bytes "$work/in/small.422" 96
status=0
"$tool" --gimp "$host" --plugin "$plugin" --jobs 1 --file-timeout 1 --outdir "$work/out-limit" \
  "$work/in/a.422" "$work/in/small.422" > "$work/limit.out" 2> "$work/limit.err" || status=$?
[ "$status" -eq 1 ] || fail "a file over its time limit gave exit status $status"
grep -qF "failed: $work/in/a.422: stopped after 1 s, the time limit for a file of 17 MB (--file-timeout sets another)" \
  "$work/limit.err" || fail "no reason for the time limit: $(cat "$work/limit.err")"
grep -qxF "$work/in/small.422 -> $work/out-limit/small.png" "$work/limit.out" ||
  fail "the file after the stopped one was not converted: $(cat "$work/limit.out" "$work/limit.err")"
[ ! -e "$work/out-limit/a.png" ] && [ -z "$(find "$work/out-limit" -name '.*')" ] ||
  fail "the stopped file left an output: $(ls -A "$work/out-limit")"
no_leftovers
echo "conversion tool's early ends on GIMP $host: all checks passed"
