#!/usr/bin/env bash
# A leak check of the plug-in under valgrind: runs the GIMP integration
# tests (load, save, parallel decoder, procedures) and the dialog tests with
# GIMP starting every file-raw-yuv-422 process under memcheck
# (GIMP_PLUGIN_DEBUG_WRAP / GIMP_PLUGIN_DEBUG_WRAPPER), one log per process,
# then sums the logs up per test binary.
#
#   tests/valgrind/leak_check.sh [--build DIR] [--out DIR] [--jobs N]
#                                [--only "gimp_load_test ..."]
#
# --build: a build folder with the tests built, best RelWithDebInfo so that
#   stacks name our source lines (default build-valgrind).
# --out: logs and the summary (default out/valgrind).
# --jobs: test binaries run at the same time (default 4).
#
# Fails (exit 1) when a test binary fails, when memcheck reports an invalid
# access, a use of uninitialised memory or a bad free in any process, when
# any process has definitely or indirectly lost blocks, or when a loss record
# of any kind has a frame in our sources (src/). What remains is listed:
# "possibly lost" blocks of the host libraries, with their top frames.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="build-valgrind"
out="out/valgrind"
jobs=4
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --out) out="${2:?}"; shift 2 ;;
    --jobs) jobs="${2:?}"; shift 2 ;;
    --only) only="${2:?}"; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "leak_check: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
die() { echo "leak_check: $*" >&2; exit 1; }
command -v valgrind > /dev/null || die "valgrind not found (scripts/install-deps.sh valgrind)"
build="$(cd "$build" && pwd)" || die "no build folder $build"
plugin="$build/plug-ins/file-raw-yuv-422"
[ -x "$plugin" ] || die "missing $plugin"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
logs="$out/logs"
rm -rf "$logs" "$out/shots"
mkdir -p "$logs" "$out/shots"

binaries=(
  integration/gimp_load_test integration/gimp_save_test integration/gimp_parallel_test
  integration/gimp_procedures_test dialog/dialog_load_dialog_test dialog/dialog_save_dialog_test
)
if [ -n "$only" ]; then
  selected=()
  for b in "${binaries[@]}"; do
    for o in $only; do [ "$(basename "$b")" = "$o" ] && selected+=("$b"); done
  done
  binaries=("${selected[@]}")
fi

# Slow under memcheck: a GIMP run of a test binary takes minutes, not
# seconds, so the harness's GIMP timeout is raised.
run_one() {
  local rel="$1" name
  name="$(basename "$rel")"
  local unset_display=()
  [[ "$rel" == integration/* ]] && unset_display=(-u DISPLAY)
  local start=$SECONDS status=0
  env "${unset_display[@]}" \
    RAWYUV_PLUGIN="$plugin" \
    RAWYUV_PRELUDE="$repo/tests/integration/scheme/prelude.scm" \
    RAWYUV_CALL_SAVE_HELPER="$build/tests/integration/test-raw-yuv-422-call-save" \
    RAWYUV_SHOTS_DIR="$out/shots" \
    RAWYUV_GIMP_TIMEOUT="${RAWYUV_GIMP_TIMEOUT:-1800}" \
    G_SLICE=always-malloc G_DEBUG=gc-friendly \
    GIMP_PLUGIN_DEBUG_WRAP=file-raw-yuv-422 \
    GIMP_PLUGIN_DEBUG_WRAPPER="valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible --num-callers=40 --fullpath-after= --track-fds=yes --log-file=$logs/$name-%p.log" \
    "$build/tests/$rel" > "$out/$name.txt" 2>&1 || status=$?
  echo "$name $status $((SECONDS - start))" > "$out/$name.status"
}

echo "Running ${#binaries[@]} test binaries with the plug-in under valgrind (at most $jobs at a time) ..."
running=0
for rel in "${binaries[@]}"; do
  run_one "$rel" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait

"$repo/tests/valgrind/summarize.sh" "$repo/src/" "$out" "${binaries[@]##*/}" | tee "$out/summary.txt"
[ "${PIPESTATUS[0]}" -eq 0 ]
