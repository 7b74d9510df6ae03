#!/usr/bin/env bash
# The GIMP launcher's own promises (rawyuv_gimp_launch, through its
# gimp-session program), checked with a stand-in console program
# that reports what it was given (the real GIMP runs through the launcher
# in every GIMP test): the temporary profile and its removal, kept profiles
# and their rebuild, the command line and environment of each host, the
# exit status, the timeout and signals passed on.
#
#   gimp_session_test.sh LAUNCHER
set -euo pipefail
launcher="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The stand-in: writes its arguments (one a line), its environment and the
# profile's files into $REPORT, then sleeps $SLEEP seconds and exits $STATUS.
console="$work/fake console"
cat > "$console" <<'EOF'
#!/usr/bin/env bash
profile="${GIMP2_DIRECTORY:-$GIMP3_DIRECTORY}"
{
  printf 'arg %s\n' "$@"
  echo "profile $profile"
  echo "config $XDG_CONFIG_HOME"
  echo "cache $XDG_CACHE_HOME"
  echo "data $XDG_DATA_HOME"
  echo "tempdir ${GIMP2_TEMPDIR:-$GIMP3_TEMPDIR}"
  echo "passed ${PASSED_THROUGH:-}"
  (cd "$profile" && find . | sort | sed 's/^/file /')
  [ ! -f "$profile/gimprc" ] || sed 's/^/gimprc /' "$profile/gimprc"
  [ -z "${MARK:-}" ] || { echo "previous mark $(cat "$profile/mark" 2> /dev/null)"; echo "$MARK" > "$profile/mark"; }
  [ -z "${MARK:-}" ] || { echo "previous cache mark $(cat "$XDG_CACHE_HOME/mark" 2> /dev/null)"; echo "$MARK" > "$XDG_CACHE_HOME/mark"; }
} > "$REPORT"
if [ -n "${HANG:-}" ]; then
  # As a GIMP stuck in its own signal handler.
  trap 'echo "got TERM" >> "$REPORT"' TERM
  echo "$$" > "$REPORT.pid"
  while :; do { sleep 1; } 2> /dev/null; done
fi
if [ -n "${SLEEP:-}" ]; then
  # As a plug-in GIMP started, which GIMP leaves to its fate.
  sleep 300 > /dev/null 2>&1 &
  echo "$!" > "$REPORT.plugin"
  trap 'echo "got TERM" >> "$REPORT"; kill "$sleeper" 2> /dev/null; exit 143' TERM
  sleep "$SLEEP" &
  sleeper=$!
  echo "$$" > "$REPORT.pid"
  wait
fi
exit "${STATUS:-0}"
EOF
chmod +x "$console"
plugin="$work/file-test"
printf '#!/bin/sh\necho one\n' > "$plugin"
chmod +x "$plugin"
has() { grep -qxF -- "$2" "$1" || fail "no line '$2' in $1:$(sed 's/^/\n  | /' "$1")"; }
hasnt() { ! grep -qxF -- "$2" "$1" || fail "line '$2' in $1"; }

# --- A temporary profile: what GIMP 2.10 gets, and gone afterwards. -------
mkdir "$work/tmp"
script="$work/a \"quoted\" \\ script.scm"
touch "$script"
status=0
TMPDIR="$work/tmp" REPORT="$work/temp.txt" STATUS=7 PASSED_THROUGH=yes \
  "$launcher" --console "$console" --plugin "$plugin" --gimprc "(num-processors 3)" \
  --script "$script" -b "(display 1)" > /dev/null || status=$?
[ "$status" -eq 7 ] || fail "exit status $status, not GIMP's 7"
r="$work/temp.txt"
profile="$(sed -n 's/^profile //p' "$r")"
[[ "$profile" == "$work/tmp/"* ]] || fail "the temporary profile $profile is not under TMPDIR"
[ ! -e "$profile" ] || fail "the temporary profile $profile is left"
[ -z "$(ls -A "$work/tmp")" ] || fail "left in TMPDIR: $(ls -A "$work/tmp")"
for a in -i -d -f -b "(load \"${work//\\/\\\\}/a \\\"quoted\\\" \\\\ script.scm\")" -b "(display 1)" \
         -b "(gimp-quit 0)"; do has "$r" "arg $a"; done
[ "$(grep -c '^arg ' "$r")" -eq 9 ] || fail "more arguments than asked for: $(grep '^arg ' "$r")"
has "$r" "passed yes"
has "$r" "gimprc (num-processors 3)"
has "$r" "tempdir $profile/tmp"
has "$r" "file ./plug-ins/file-test"
for folder in brushes fonts gradients palettes patterns scripts tmp mypaint-brushes; do
  has "$r" "file ./$folder"
done
for var in config cache data; do
  dir="$(sed -n "s/^$var //p" "$r")"
  [[ "$dir" == "${profile%/profile}/"* ]] || fail "XDG $var folder $dir is not private"
done

# --- A kept profile: reused, rebuilt when the plug-in changes. -------------
kept="$work/kept"
run_kept() {
  REPORT="$work/kept.txt" MARK="$1" "$launcher" --console "$console" --profile "$kept" \
    --plugin "$plugin" -b "(x)" > /dev/null
}
run_kept first
has "$work/kept.txt" "profile $kept/profile"
has "$work/kept.txt" "previous mark "
run_kept second
has "$work/kept.txt" "previous mark first"
printf '#!/bin/sh\necho two\n' > "$plugin"
run_kept third
has "$work/kept.txt" "previous mark "
# GIMP's caches do not depend on the plug-in: they stay.
has "$work/kept.txt" "previous cache mark second"
grep -q "echo two" "$kept/profile/plug-ins/file-test" || fail "the rebuilt profile has the old plug-in"

# What GIMP writes into a kept profile's gimprc stays while the lines given
# stay the same (GIMP 3 queries every plug-in again without it); other
# lines replace it.
run_gimprc() {
  REPORT="$work/gimprc.txt" "$launcher" --console "$console" --profile "$kept" \
    --plugin "$plugin" "$@" -b "(x)" > /dev/null
}
run_gimprc --gimprc "(a 1)"
echo "(prev-language \"C\")" >> "$kept/profile/gimprc"
run_gimprc --gimprc "(a 1)"
has "$work/gimprc.txt" "gimprc (prev-language \"C\")"
run_gimprc --gimprc "(a 2)"
has "$work/gimprc.txt" "gimprc (a 2)"
hasnt "$work/gimprc.txt" "gimprc (prev-language \"C\")"
run_gimprc
[ ! -s "$kept/profile/gimprc" ] || fail "no lines given, but the gimprc kept: $(cat "$kept/profile/gimprc")"

# With nothing to remove afterwards the launcher becomes GIMP, so that its
# caller waits for and signals GIMP itself.
REPORT="$work/exec.txt" SLEEP=30 "$launcher" --console "$console" --profile "$kept" \
  --plugin "$plugin" -b "(x)" > /dev/null &
session=$!
for _ in $(seq 200); do [ -s "$work/exec.txt.pid" ] && break; sleep 0.05; done
[ "$(cat "$work/exec.txt.pid")" = "$session" ] || fail "a run with a kept profile did not become GIMP"
kill -TERM "$session"
wait "$session" 2> /dev/null || true
kill "$(cat "$work/exec.txt.plugin")"  # its caller's to end, as the harness does

# One run at a time per kept profile.
# (The stand-in's sleep of the run above may hold the lock a moment longer.)
exec {lock}> "$kept/gimp-session.lock"
flock -w 10 "$lock" || fail "cannot lock the kept profile for the check"
status=0
REPORT="$work/busy.txt" "$launcher" --console "$console" --profile "$kept" -b "(x)" \
  2> "$work/busy.err" || status=$?
exec {lock}>&-
[ "$status" -eq 75 ] || fail "a busy profile gave exit status $status, not 75"
grep -q "in use" "$work/busy.err" || fail "no word that the profile is in use"
[ ! -e "$work/busy.txt" ] || fail "GIMP ran on a profile in use"

# A folder that is not a profile of the launcher is never emptied.
mkdir "$work/mine"
echo keep > "$work/mine/notes.txt"
if REPORT="$work/mine.txt" "$launcher" --console "$console" --profile "$work/mine" -b "(x)" \
     2> /dev/null; then
  fail "a folder of other files was taken as a profile"
fi
[ "$(cat "$work/mine/notes.txt")" = keep ] && [ "$(ls -A "$work/mine")" = notes.txt ] ||
  fail "a folder of other files was changed"

# --- GIMP 3 through a prefix, under a command. ------------------------------
prefix="$work/enter"
printf '#!/bin/sh\necho "$*" > "%s/prefix.txt"\nexec "$@"\n' "$work" > "$prefix"
chmod +x "$prefix"
REPORT="$work/gimp3.txt" GIMP_SESSION_GIMP3_PREFIX="$prefix" \
  "$launcher" --host gimp3 --console "$console" --plugin "$plugin" -b "(y)" \
  -- env PASSED_THROUGH=wrapped > /dev/null
r="$work/gimp3.txt"
has "$r" "passed wrapped"
for a in -i --batch-interpreter=plug-in-script-fu-eval -b "(y)" --quit; do has "$r" "arg $a"; done
hasnt "$r" "arg -d"
has "$r" "file ./plug-ins/file-test/file-test"
grep -qx "tempdir /.*/profile/tmp" "$r" || fail "GIMP 3 has no private temporary folder"
grep -q "^$console " "$work/prefix.txt" || fail "the prefix did not run the console: $(cat "$work/prefix.txt")"

# --- The timeout, and signals passed on; the profile goes either way. -------
mkdir "$work/tmp2"
status=0
TMPDIR="$work/tmp2" REPORT="$work/slow.txt" SLEEP=30 \
  "$launcher" --console "$console" --timeout 1 -b "(z)" > /dev/null || status=$?
[ "$status" -eq 124 ] || fail "the timeout gave exit status $status, not 124"
[ -z "$(ls -A "$work/tmp2")" ] || fail "a timed-out run left its profile"

TMPDIR="$work/tmp2" REPORT="$work/term.txt" SLEEP=30 \
  "$launcher" --console "$console" -b "(z)" > /dev/null &
session=$!
for _ in $(seq 200); do [ -s "$work/term.txt.pid" ] && break; sleep 0.05; done
kill -TERM "$session"
status=0
wait "$session" || status=$?
grep -qx "got TERM" "$work/term.txt" || fail "GIMP did not get the TERM"
[ "$status" -eq 143 ] || fail "a terminated run gave exit status $status, not 143"
for _ in $(seq 100); do kill -0 "$(cat "$work/term.txt.plugin")" 2> /dev/null || break; sleep 0.05; done
! kill -0 "$(cat "$work/term.txt.plugin")" 2> /dev/null || fail "a plug-in outlived a terminated run"
[ -z "$(ls -A "$work/tmp2")" ] || fail "a terminated run left its profile"

# A GIMP that does not end on TERM ends on the second signal.
TMPDIR="$work/tmp2" REPORT="$work/hang.txt" HANG=1 \
  "$launcher" --console "$console" -b "(z)" > /dev/null &
session=$!
for _ in $(seq 200); do [ -s "$work/hang.txt.pid" ] && break; sleep 0.05; done
# (TERM: a program this script starts in the background ignores INT.)
kill -TERM "$session"
for _ in $(seq 200); do grep -q "got TERM" "$work/hang.txt" && break; sleep 0.05; done
kill -TERM "$session"
status=0
wait "$session" || status=$?
[ "$status" -eq 137 ] || fail "a GIMP hanging on TERM gave exit status $status, not 137"
[ -z "$(ls -A "$work/tmp2")" ] || fail "a killed run left its profile"

# Usage errors say so, with status 2.
status=0
"$launcher" --console "$console" > /dev/null 2> "$work/usage.err" || status=$?
[ "$status" -eq 2 ] && grep -q "nothing to run" "$work/usage.err" || fail "no usage error without a script"
echo "gimp-session: all checks passed"
