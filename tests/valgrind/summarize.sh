#!/usr/bin/env bash
# Sums up the memcheck logs that leak_check.sh collected.
#
#   summarize.sh SRC_PREFIX OUT_DIR BINARY...
#
# SRC_PREFIX is the path of our sources as the stacks show it (valgrind runs
# with --fullpath-after=). For each test binary: the processes, the bytes and
# blocks definitely, indirectly and possibly lost (summed over processes),
# memcheck's errors (invalid accesses, uninitialised values, bad frees), and
# how many loss records and descriptors left open at exit are OURS: their
# first frame past the allocator (malloc, g_malloc, g_strdup, operator new,
# g_object_new, fopen, open ...) lies in our sources. Those and any error make
# the exit status 1. Loss records that merely pass through our code (we call
# gimp_ui_init, and fontconfig keeps a cache) are listed by the call where
# they leave our code, and all that remains by the host library that
# allocated it.
set -euo pipefail
src="$1" out="$2"; shift 2

# Frames that only allocate or open on behalf of their caller.
allocators='^(malloc|calloc|realloc|memalign|posix_memalign|aligned_alloc|operator new|operator new\[\]|strdup|strndup|g_malloc|g_malloc0|g_malloc_n|g_malloc0_n|g_realloc|g_realloc_n|g_try_malloc|g_try_malloc0|g_try_malloc_n|g_try_realloc|g_slice_alloc|g_slice_alloc0|g_slice_copy|g_strdup|g_strndup|g_strdup_printf|g_strdup_vprintf|g_strconcat|g_memdup|g_memdup2|g_new|g_error_new|g_error_new_valist|g_error_new_literal|g_set_error|g_set_error_literal|g_object_new|g_object_new_valist|g_object_new_with_properties|g_type_create_instance|g_thread_new|g_thread_try_new|g_mutex_init|open|open64|openat|openat64|__open_nocancel|__libc_open64|fopen|fopen64|_IO_new_fopen|__fopen_internal|_IO_file_open|_IO_file_fopen|g_fopen|g_open|socket|pipe|pipe2|dup|dup2)$'

scan() {  # prints "d db i ib p pb errors ours" and writes the sections
  local name="$1"; shift
  awk -v src="$src" -v allocators="$allocators" -v name="$name" \
      -v through="$out/$name.through.txt" -v origins="$out/$name.origins.txt" \
      -v ours_file="$out/$name.ours.txt" '
    function num(s) { gsub(/,/, "", s); return s + 0 }
    function fname(line,   f) {
      f = line; sub(/^ *(at|by) 0x[0-9A-F]+: /, "", f)
      sub(/ \((in |[^()]*:[0-9]+\)).*$/, "", f); sub(/\(.*$/, "", f); sub(/@@.*$/, "", f)
      return f
    }
    function where(line,   w) {
      if (index(line, src) > 0) { w = line; sub(/.*\(/, "", w); sub(/\)$/, "", w); sub(/.*\//, "", w); return w }
      if (line ~ /\(in .*\)$/) { w = line; sub(/.*\//, "", w); sub(/\)$/, "", w); sub(/\.so.*/, "", w); return w }
      if (line ~ /\([^()]*:[0-9]+\)$/) { w = line; sub(/.*\(/, "", w); sub(/:[0-9]+\)$/, "", w); sub(/.*\//, "", w); return w }
      return "?"
    }
    function end_block() {
      if (block == "") return
      if (kind == "error" || first_ours) {
        ours++
        if (shown++ < 5) print block "\n" > ours_file
      } else {
        if (boundary != "") { tb[lost " | " boundary] += bytes; tn[lost " | " boundary]++ }
        if (kind != "fd") { ob[lost " | " origin] += bytes; on[lost " | " origin]++ }
      }
      block = ""; kind = ""
    }
    {
      sub(/^==[0-9]+== ?/, "")
      if ($0 == "") { end_block(); next }
      if ($0 ~ /definitely lost: .* bytes in .* blocks/) { d += num($3); db += num($6) }
      else if ($0 ~ /indirectly lost: .* bytes in .* blocks/) { i += num($3); ib += num($6) }
      else if ($0 ~ /possibly lost: .* bytes in .* blocks/) { p += num($3); pb += num($6) }
      if (block == "") {
        if ($0 ~ /^(Invalid (read|write|free)|Conditional jump|Use of uninitialised|Syscall param|Mismatched free|Source and destination overlap|Argument .* of function|Thread [0-9]+:)/) {
          if ($0 ~ /^Thread/) next
          errors++; kind = "error"
        } else if ($0 ~ /are (definitely|indirectly|possibly) lost in loss record/) {
          kind = "leak"; lost = $0; sub(/.* are /, "", lost); sub(/ in loss record.*/, "", lost)
          # "6,241 (512 direct, 5,729 indirect) bytes in ...": the direct part
          bytes = ($2 ~ /^\(/) ? substr($2, 2) : $1; gsub(/,/, "", bytes); bytes += 0
        } else if ($0 ~ /^Open (file descriptor|AF_)/) {
          kind = "fd"; lost = "open at exit"; bytes = 0
        } else next
        block = $0; past = 0; first_ours = 0; boundary = ""; origin = ""; prev = ""
        next
      }
      block = block "\n" $0
      if ($0 !~ /^ *(at|by) 0x/) next
      f = fname($0)
      if (!past && (f ~ allocators || $0 ~ /vgpreload/)) { prev = $0; next }
      if (!past) { past = 1; origin = where($0); if (index($0, src) > 0) first_ours = 1 }
      if (boundary == "" && index($0, src) > 0 && prev != "")
        boundary = where($0) " " fname($0) " -> " fname(prev)
      prev = $0
    }
    END {
      end_block()
      for (k in tb) printf "%6d records %10d bytes  %s\n", tn[k], tb[k], k > through
      for (k in ob) printf "%6d records %10d bytes  %s\n", on[k], ob[k], k > origins
      printf "%d %d %d %d %d %d %d %d\n", d, db, i, ib, p, pb, errors, ours - errors
    }' /dev/null "$@"
}

bad=0
printf '%-28s %6s %5s %5s %18s %18s %18s %6s %5s\n' binary status sec procs \
  "definitely B/blk" "indirectly B/blk" "possibly B/blk" errors ours
for name in "$@"; do
  status="?" seconds="?"
  [ -f "$out/$name.status" ] && read -r _ status seconds < "$out/$name.status"
  shopt -s nullglob
  files=("$out/logs/$name"-*.log)
  shopt -u nullglob
  : > "$out/$name.ours.txt"
  read -r d db i ib p pb errors ours <<< "$(scan "$name" "${files[@]}")"
  printf '%-28s %6s %5s %5d %18s %18s %18s %6d %5d\n' "$name" "$status" "$seconds" \
    "${#files[@]}" "$d/$db" "$i/$ib" "$p/$pb" "$errors" "$ours"
  if [ "$status" != 0 ] || [ "${#files[@]}" -eq 0 ] || [ "$errors" -ne 0 ] || [ "$ours" -ne 0 ]; then
    bad=1
  fi
done
echo "(bytes and blocks summed over all processes of the binary; errors: invalid accesses,"
echo " uninitialised values, bad frees; ours: loss records and open descriptors whose first"
echo " frame past the allocator is in $src)"

for name in "$@"; do
  if [ -s "$out/$name.through.txt" ]; then
    echo
    echo "$name: loss records and descriptors that pass through our code, by the call where they leave it:"
    sort -k3,3nr "$out/$name.through.txt" | sed 's/^/  /'
  fi
  if [ -s "$out/$name.origins.txt" ]; then
    echo "$name: all loss records by the library whose code allocated them:"
    sort -k3,3nr "$out/$name.origins.txt" | head -12 | sed 's/^/  /'
  fi
  if [ -s "$out/$name.ours.txt" ]; then
    echo
    echo "$name: OURS (first five):"
    sed 's/^/  /' "$out/$name.ours.txt"
  fi
done
exit "$bad"
