#!/usr/bin/env bash
# The converter as a batch user meets it, whatever the GIMP (run with GIMP
# 2.10, and GIMP-free where the engine does not matter): GIMPs side by side
# with kept profiles, as many as memory allows; progress; inputs that are
# refused while the others convert; usage errors; outputs that would
# overwrite an input or each other, also by case on exFAT; 65 files with
# --jobs 65; --version; names beginning with '-'; an existing output kept
# when its conversion fails; `make run` with names that hold blanks; the
# newest GIMP with this build's plug-in.
#
#   convert_batch.sh TOOL PLUGIN
. "$(dirname -- "${BASH_SOURCE[0]}")/convert_lib.sh" 2 "$1" "$2"
cd "$work"

# 8 × 6 pictures (96 bytes), each of its own bytes.
small() { for name in "$@"; do mkdir -p "$(dirname -- "$name")"; random_bytes "$name" 96; done; }
profiles() { (cd "$XDG_CACHE_HOME/gimp-session" && ls -d yuv422-convert-gimp2-* 2> /dev/null | sort | tr '\n' ' '); }

# --- GIMPs side by side, each with a kept profile; progress. ---------------
small side/1.422 side/2.422 side/3.422 side/4.422 side/5.422
convert --jobs 3 --outdir side/out side/*.422 > side.out 2> side.err
[ "$(profiles)" = "yuv422-convert-gimp2-1 yuv422-convert-gimp2-2 yuv422-convert-gimp2-3 " ] ||
  fail "--jobs 3 did not run three GIMPs with kept profiles: $(profiles)"
sha="$(sha256sum < "$plugin" | cut -d' ' -f1)"
grep -q "$sha" "$XDG_CACHE_HOME/gimp-session/yuv422-convert-gimp2-1/gimp-session.stamp" ||
  fail "the kept profile is not made from this plug-in"
# A line per file, nothing else, and no progress where there is no terminal.
[ "$(sort side.out)" = "$(for i in 1 2 3 4 5; do echo "side/$i.422 -> side/out/$i.png"; done)" ] ||
  fail "not one line per file: $(cat side.out)"
! grep -q $'\r' side.err || fail "progress drawn without a terminal"
grep -qx "yuv422-convert: 5 of 5 converted" side.err || fail "no summary: $(cat side.err)"

# On a terminal, a count and the time left as it goes: looked for in the
# capture (script -f writes it as it comes) until it shows or the run has
# ended. The count is the first redrawn after a file is done, whichever
# (two GIMPs can finish in one round). script's input stays open, with
# nothing in it, until the test has looked: at the end of its input script
# would end the session.
shown_left() {
  tr '\r' '\n' < tty.out | grep -q "^.*yuv422-convert: [1-4] of 5 done, [0-9] converting, about [0-9]* s left"
}
exec {quiet}< <(exec sleep 600)
quiet_pid=$!
script -qfec "$(printf '%q ' "$tool" --gimp 2 --plugin "$plugin" --jobs 2 --outdir side/tty side/*.422)" \
  /dev/null <&"$quiet" > tty.out &
script_pid=$!
until shown_left || ! kill -0 "$script_pid" 2> /dev/null; do sleep 0.1; done
wait "$script_pid" || fail "the run on a terminal failed: $(tr '\r' '\n' < tty.out | cat -v)"
kill "$quiet_pid"
exec {quiet}<&-
shown_left || fail "no count with the time left on a terminal: $(tr '\r' '\n' < tty.out | cat -v)"
grep -qF "side/5.422 -> side/tty/5.png" tty.out || fail "the run on a terminal did not convert all: $(cat -v tty.out)"

# The default: as many GIMPs as the available memory holds, here two.
rm -rf "$XDG_CACHE_HOME/gimp-session"
printf 'MemTotal: 999999999 kB\nMemAvailable: %d kB\n' $((450 * 1024)) > meminfo
YUV422_CONVERT_MEMINFO="$work/meminfo" convert --outdir side/mem side/*.422 > /dev/null 2>&1
[ "$(profiles)" = "yuv422-convert-gimp2-1 yuv422-convert-gimp2-2 " ] ||
  fail "memory for two GIMPs did not give two: $(profiles)"

# Kept profiles in use by another run are left to it.
exec {lock1}> "$XDG_CACHE_HOME/gimp-session/yuv422-convert-gimp2-1/gimp-session.lock"
exec {lock2}> "$XDG_CACHE_HOME/gimp-session/yuv422-convert-gimp2-2/gimp-session.lock"
flock -n "$lock1" && flock -n "$lock2" || fail "cannot hold the kept profiles for the check"
convert --jobs 2 --outdir side/busy side/1.422 side/2.422 > /dev/null 2>&1 ||
  fail "no conversion while other kept profiles were in use"
exec {lock1}>&- {lock2}>&-
[ "$(profiles)" = "yuv422-convert-gimp2-1 yuv422-convert-gimp2-2 yuv422-convert-gimp2-3 yuv422-convert-gimp2-4 " ] ||
  fail "profiles in use were not left alone: $(profiles)"

# --- Inputs refused and reported, the others converted. ---------------------
small in/good.422 in/unreadable.422 "in/$(printf 'bad\377name').422"
mkdir in/folder.422
mkfifo in/pipe.422
ln -s nowhere.422 in/dangling.422
chmod 000 in/unreadable.422
# As root, without root's power over file modes.
no_override=()
[ "$(id -u)" -ne 0 ] ||
  no_override=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search --)
status=0
"${no_override[@]}" "$tool" --gimp 2 --plugin "$plugin" --outdir in/out in/good.422 in/missing.422 \
  in/folder.422 in/pipe.422 in/dangling.422 in/unreadable.422 "in/$(printf 'bad\377name').422" \
  > in.out 2> in.err || status=$?
[ "$status" -eq 1 ] || fail "refused inputs gave exit status $status, not 1"
grep -qxF "in/good.422 -> in/out/good.png" in.out || fail "the good input was not converted"
refusals=(
  "failed: in/missing.422: no such file"
  "failed: in/folder.422: a folder, not a file"
  "failed: in/pipe.422: not a regular file"
  "failed: in/dangling.422: a link to nothing"
  "failed: in/unreadable.422: cannot be read (permission denied)"
  "failed: \$'in/bad\\377name.422': the name is not valid UTF-8, which GIMP needs; rename the file"
)
for line in "${refusals[@]}"; do grep -qxF -- "$line" in.err || fail "no line '$line' in: $(cat in.err)"; done
[ "$(ls in/out)" = good.png ] || fail "outputs of refused inputs: $(ls in/out)"

# --- Usage errors: status 2, a reason, nothing written. ---------------------
small use/a.422 use/b.422 -dash.422
usage_cases=(
  # options                     | word in the reason
  "                             | Usage:"
  "--bogus use/a.422            | unknown option"
  "-dash.422                    | after '--'"
  "--width 5 use/a.422          | go together"
  "--matrix 2x2 use/a.422       | --matrix needs --width and --height"
  "--matrix 6x1 --width 4 --height 4 use/a.422 | from 1 to 5"
  "--jobs 0 use/a.422           | from 1 to 256"
  "--png-compression 10 use/a.422 | from 0 to 9"
  "--jpeg-quality 101 use/a.422 | from 0 to 100"
  "--gimp 4 use/a.422           | 2 or 3"
  "--gimp newest --plugin x use/a.422 | one GIMP's"
  "--format a/b use/a.422       | extension"
  "-o x.png use/a.422 use/b.422 | one output"
  "--outdir o -o x.png use/a.422 | not both"
  "--width                      | needs a value"
  "--to mp4 use/a.422           | takes y4m"
  "--to y4m --encode use/a.422  | does not go with --encode"
)
for entry in "${usage_cases[@]}"; do
  IFS='|' read -r options word <<< "$entry"
  word="${word# }"
  status=0
  # shellcheck disable=SC2086
  convert $options > /dev/null 2> usage.err || status=$?
  [ "$status" -eq 2 ] || fail "'$options': exit status $status, not 2"
  grep -qF -- "$word" usage.err || fail "'$options': no '$word' in: $(cat usage.err)"
done
[ "$(ls -A use)" = $'a.422\nb.422' ] && [ ! -e o ] && [ ! -e x.png ] && [ ! -e ./-dash.png ] ||
  fail "a usage error wrote something: $(ls -A . use)"

# --- Never over an input; existing outputs replaced only when complete. -----
small keep/a.422
cp keep/a.422 keep/a.saved
ln keep/a.422 keep/link.png
over_cases=(
  "-o keep/a.422"
  "-o keep/link.png"
  "--format 422"
)
for options in "${over_cases[@]}"; do
  status=0
  # shellcheck disable=SC2086
  convert $options keep/a.422 > /dev/null 2> over.err || status=$?
  [ "$status" -eq 1 ] && grep -q "is one of the inputs" over.err || fail "'$options' was not refused"
  cmp -s keep/a.422 keep/a.saved || fail "'$options' wrote over the input"
done
echo "earlier picture" > keep/old.png
head -c 202 /dev/zero > keep/unknown.422
convert -o keep/old.png keep/unknown.422 > /dev/null 2>&1 && fail "a size that fits nothing converted"
[ "$(cat keep/old.png)" = "earlier picture" ] || fail "a failed conversion changed the existing output"
"$tool" -o keep/old.png keep/unknown.422 > /dev/null 2>&1 && fail "GIMP-free: a size that fits nothing converted"
[ "$(cat keep/old.png)" = "earlier picture" ] || fail "GIMP-free: a failed conversion changed the existing output"
convert -o keep/old.png keep/a.422 > /dev/null
[ "$(identify -format %wx%h keep/old.png)" = 8x6 ] || fail "the existing output was not replaced"

# --- Two inputs, one output name: refused before anything, unless --force. --
small day1/0001.422
mkdir day2
random_bytes day2/0001.422 288  # 16 × 9
status=0
convert --outdir clash day1/0001.422 day2/0001.422 > /dev/null 2> clash.err || status=$?
[ "$status" -eq 2 ] || fail "a clash gave exit status $status, not 2"
grep -qF "'day1/0001.422' and 'day2/0001.422' would both be written to clash/0001.png" clash.err ||
  fail "the clash is not named: $(cat clash.err)"
[ ! -e clash ] || fail "a refused clash wrote something"
convert --force --outdir clash day1/0001.422 day2/0001.422 > clash.out 2> clash.err
[ "$(identify -format %wx%h clash/0001.png)" = 16x9 ] || fail "--force did not convert the last one"
grep -q "skipped: day1/0001.422: day2/0001.422, later in the list" clash.err || fail "no skip line"

# --- Outputs that differ only in case, where the folder ignores case ----
# (exFAT, as on a camera card): refused as one output, unless --force.
mkdir card
small day1/IMG_1.422 day2/img_1.422
truncate -s 16M card.img
mkfs.exfat card.img > /dev/null
loop="$(losetup -f --show card.img)"
# In a mount namespace of its own, gone with the subshell.
unshare --mount --propagation private bash -c '
  mount.exfat-fuse "$1" card || exit 3
  status=0
  "$2" --outdir card/png day1/IMG_1.422 day2/img_1.422 > /dev/null 2> fold.err || status=$?
  ls -A card > fold.ls
  "$2" --force --outdir card/png day1/IMG_1.422 day2/img_1.422 > fold.out 2>> fold.err
  ls -A card/png > fold-force.ls
  umount card
  exit "$status"' fold "$loop" "$tool" && status=0 || status=$?
losetup -d "$loop"
[ "$status" -eq 2 ] || fail "outputs differing only in case on exFAT gave exit status $status: $(cat fold.err)"
grep -qF "'day1/IMG_1.422' and 'day2/img_1.422' would both be written to card/png/img_1.png" fold.err ||
  fail "the case clash is not named: $(cat fold.err)"
[ ! -s fold.ls ] || fail "a refused case clash wrote something: $(cat fold.ls)"
[ "$(cat fold-force.ls)" = img_1.png ] && grep -qxF "day2/img_1.422 -> card/png/img_1.png" fold.out ||
  fail "--force did not convert the last one: $(cat fold-force.ls fold.out)"
# Where case counts, both are written.
"$tool" --outdir cased day1/IMG_1.422 day2/img_1.422 > /dev/null && [ "$(ls cased | wc -l)" -eq 2 ] ||
  fail "outputs differing in case where case counts were not both written"

# --- 65 files with --jobs 65 (GIMP-free): every one converted. -------------
mkdir many
for i in $(seq 65); do random_bytes "many/$i.422" 96; done
"$tool" --jobs 65 --outdir many/png many/*.422 > many.out 2> many.err || fail "--jobs 65: $(cat many.err)"
[ "$(ls many/png | wc -l)" -eq 65 ] && [ "$(wc -l < many.out)" -eq 65 ] ||
  fail "--jobs 65 with 65 files converted $(ls many/png | wc -l)"

# --- --version: the project's version. -------------------------------------
checkout="$(cd "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)"
version="$(sed -n 's/^project(file-raw-yuv-422 VERSION \([0-9.]*\).*/\1/p' "$checkout/CMakeLists.txt")"
[ "$("$tool" --version)" = "yuv422-convert $version" ] || fail "--version: $("$tool" --version)"

# --- A name beginning with '-', after '--'. ---------------------------------
convert -- -dash.422 > dash.out
[ -f ./-dash.png ] && grep -qxF -- "-dash.422 -> -dash.png" dash.out || fail "'-- -dash.422' was not converted"

# --- make run with names that hold blanks. ----------------------------------
mkdir "my shots"
small "my shots/a b.422"
# (-o build: the build is the one under test, made already; no GIMP 3 build.)
make -s -C "$checkout" -o build run FILE="$work/my shots/a b.422" OUT="$work/my shots/a b.png" \
  ARGS="--gimp 2 --plugin $plugin" RUN_GIMP3_BUILD=true > make.out 2>&1 ||
  fail "make run failed: $(cat make.out)"
[ "$(identify -format %wx%h "my shots/a b.png")" = 8x6 ] || fail "make run wrote no picture: $(cat make.out)"

# --- --gimp newest (what make run gives): this build's plug-in in the
# newest GIMP that has it. ----------------------------------------------------
"$tool" --gimp newest -o newest.png "my shots/a b.422" > newest.out 2>&1 ||
  fail "--gimp newest converted nothing: $(cat newest.out)"
[ "$(identify -format %wx%h newest.png)" = 8x6 ] || fail "--gimp newest wrote no picture: $(cat newest.out)"
no_leftovers
echo "conversion tool's batch behaviour: all checks passed"
