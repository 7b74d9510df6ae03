#!/usr/bin/env bash
# Sums up the memcheck logs that leak_check.sh collected.
#
#   summarize.sh SRC_PREFIX OUT_DIR BINARY...
#
# SRC_PREFIX is the path of our sources as the stacks show it (valgrind runs
# with --fullpath-after=). Prints a table per test binary and the loss
# records that remain; exit 1 when something must be fixed (see
# leak_check.sh).
set -euo pipefail
src="$1" out="$2"; shift 2

bad=0
printf '%-30s %6s %6s %5s %16s %16s %16s %6s %6s %6s\n' binary status sec procs \
  "definitely B/blk" "indirectly B/blk" "possibly B/blk" errors ours fds
for name in "$@"; do
  read -r _ status seconds < "$out/$name.status" || { status=?; seconds=?; }
  shopt -s nullglob
  files=("$out/logs/$name"-*.log)
  shopt -u nullglob
  line="$(awk -v src="$src" '
    function num(s) { gsub(/,/, "", s); return s + 0 }
    function end_block() {
      if (block == "") return
      if (block_ours) { ours++; if (kind == "fd") fds++ }
      if (block_ours && shown < 3) { print block > "/dev/stderr"; shown++ }
      block = ""; kind = ""; block_ours = 0
    }
    {
      sub(/^==[0-9]+== ?/, "")
      if ($0 == "") { end_block(); next }
      if ($0 ~ /definitely lost: .* bytes in .* blocks/) { d += num($3); db += num($6) }
      else if ($0 ~ /indirectly lost: .* bytes in .* blocks/) { i += num($3); ib += num($6) }
      else if ($0 ~ /possibly lost: .* bytes in .* blocks/) { p += num($3); pb += num($6) }
      if (block == "" && ($0 ~ /^(Invalid (read|write|free)|Conditional jump|Use of uninitialised|Syscall param|Mismatched free|Source and destination overlap|Argument .* of function)/)) {
        errors++; kind = "error"; block = $0; block_ours = 1; next
      }
      if (block == "" && $0 ~ /are (definitely|indirectly|possibly) lost in loss record/) { kind = "leak"; block = $0; next }
      if (block == "" && $0 ~ /^Open (file descriptor|AF_)/) { kind = "fd"; block = $0; next }
      if (block != "") {
        block = block "\n" $0
        if (index($0, src) > 0) block_ours = 1
      }
    }
    END {
      end_block()
      printf "%d/%d %d/%d %d/%d %d %d %d", d, db, i, ib, p, pb, errors, ours - errors, fds
    }' /dev/null "${files[@]}" 2> "$out/$name.ours.txt")"
  read -r dl il pl errors ours fds <<< "$line"
  printf '%-30s %6s %6s %5d %16s %16s %16s %6s %6s %6s\n' "$name" "$status" "$seconds" \
    "${#files[@]}" "$dl" "$il" "$pl" "$errors" "$ours" "$fds"
  [ "$status" = 0 ] || bad=1
  [ "${#files[@]}" -gt 0 ] || bad=1
  [ "$errors" -eq 0 ] && [ "$ours" -eq 0 ] || bad=1
  [ "${dl%%/*}" -eq 0 ] && [ "${il%%/*}" -eq 0 ] || bad=1
done
echo "(errors: invalid accesses, uninitialised values, bad frees, all counted as ours;"
echo " ours: loss records and open descriptors with a frame in $src; fds: of these, descriptors)"

# What remains: loss records by their first two frames and the first frame
# outside GLib and GObject (who asked), with how many processes had them.
echo
echo "Loss records left (processes x what; first frames < ... < first caller outside GLib/GObject):"
cat "$out"/logs/*.log 2> /dev/null | awk '
  function frame(line,   f, lib) {
    f = line; sub(/^ *(at|by) 0x[0-9A-F]+: /, "", f)
    lib = f; f = substr(f, 1, index(f " (", " (") - 1)
    if (lib ~ /\(in .*\)$/) { sub(/.*\//, "", lib); sub(/\)$/, "", lib); sub(/\.so.*/, "", lib); f = f " [" lib "]" }
    return f
  }
  function finish() {
    if (what != "") count[what " | " key (caller != "" ? " < ... < " caller : "")]++
    what = ""
  }
  { sub(/^==[0-9]+== ?/, "") }
  /are (definitely|indirectly|possibly) lost in loss record/ {
    finish(); what = $0; sub(/ in loss record.*/, "", what); key = ""; n = 0; caller = ""; next
  }
  what != "" && /^ *(at|by) 0x/ {
    if ($0 ~ /vgpreload|: (g_malloc|g_malloc0|g_realloc|g_slice_alloc|g_slice_alloc0|calloc|malloc|realloc) /) next
    f = frame($0)
    if (n < 2) key = key (n++ ? " < " : "") f
    else if (caller == "" && $0 !~ /libglib|libgobject/ && f !~ /^[?]/) caller = f
    next
  }
  what != "" && $0 == "" { finish() }
  END { finish(); for (k in count) printf "  %5d x %s\n", count[k], k }' | sort -rn | head -40
for name in "$@"; do
  if [ -s "$out/$name.ours.txt" ]; then
    echo
    echo "Records with our frames in $name (first three):"
    cat "$out/$name.ours.txt"
  fi
done
exit "$bad"
