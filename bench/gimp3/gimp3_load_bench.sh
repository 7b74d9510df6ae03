#!/usr/bin/env bash
# End-to-end load benchmark of the GIMP 3 plug-in in a real gimp-console-3.0
# (natively where it is installed, else in the project's Debian 13 chroot,
# scripts/gimp3-chroot.sh).
#
# In ONE GIMP run, a Python batch times the load of the same pictures
#   - as .422 HiRes files through file-raw-yuv-422-load, non-interactively,
#     with their geometry given (as a script gives it), with 1 and with 8
#     processors, in 8-bit and in 32-bit float precision,
#   - as binary PPM through GIMP 3's own loader (Gimp.file_load), and the
#     float load's picture as an uncompressed 32-bit float TIFF through
#     GIMP 3's own TIFF loader,
#   - and from bench-raw-yuv-422-ceiling (bench/gimp3/ceiling_plugin.cc), a
#     plug-in that reads no file and converts nothing but hands a picture of
#     the same size to GIMP 3 through the loader's own hand-over: the
#     ceiling of any load through it, in 8-bit and in float,
# each with time.monotonic() around the call, the cases interleaved round
# after round (the first round warms the page cache and is not counted),
# every image deleted right after its load. The figure is the median of the
# rounds; the ratios are the plug-in's median over the PPM load's (the
# float load's over the float TIFF load's) and over the ceiling's of its
# precision.
#
# A second GIMP run measures the plug-in's peak memory (KiB of resident set)
# per load, with 1 and with 8 processors and in both precisions, by letting GIMP start the plug-in
# under /usr/bin/time (GIMP_PLUGIN_DEBUG_WRAP); a third does the same for
# GIMP's own PPM loader, for comparison.
#
#   gimp3_load_bench.sh --build DIR [--out DIR] [--rounds N]
#                       [--sizes "2x2:1920x1080 5x5:1904x1270"] [--procs "1 8"]
#                       [--no-memory] [--cpus LIST]
#
# --cpus runs GIMP and its plug-ins on the given CPUs only (taskset -c): GIMP
# and a plug-in take turns on every tile, and on one CPU none of those turns
# waits for another CPU to wake up.
#
# DIR is a build of the GIMP 3 plug-in (DIR/plug-ins3/file-raw-yuv-422), its
# ceiling (DIR/bench3/bench-raw-yuv-422-ceiling) and yuv422-pattern, e.g. made
# by `scripts/gimp3-chroot.sh build . build-bench-gimp3 -DRAWYUV_BUILD_BENCH=ON`.
# The inputs are written once into OUT/data: the pattern as PPM, the same
# pixels as .422 written by the plug-in's own export, and its float load as
# a float TIFF written by GIMP's TIFF export. The figures go to
# OUT/gimp3-load-raw.tsv and gimp3-load-mem.tsv, the report (against the
# goals: an 8-bit load at most 0.9 of the PPM load, a float load at most 1.0
# of the float TIFF load, each at most 1.05 of its ceiling; at most 48 MiB
# for the largest picture in 8-bit, and 96 MiB in float, whose bands hold
# four times the bytes) to OUT/gimp3-load-report.txt.
set -euo pipefail

build=""
out="out/bench-gimp3"
rounds=7
sizes="2x2:1920x1080 5x5:1904x1270"
procs="1 8"
memory=1
cpus=""

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --out) out="${2:?}"; shift 2 ;;
    --rounds) rounds="${2:?}"; shift 2 ;;
    --sizes) sizes="${2:?}"; shift 2 ;;
    --procs) procs="${2:?}"; shift 2 ;;
    --no-memory) memory=0; shift ;;
    --cpus) cpus="${2:?}"; shift 2 ;;
    -h|--help) sed -n '2,45p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "gimp3_load_bench: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

die() { echo "gimp3_load_bench: $*" >&2; exit 1; }
[ -n "$build" ] || die "--build DIR is needed"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "$build")"
plugin="$build/plug-ins3/file-raw-yuv-422"
ceiling="$build/bench3/bench-raw-yuv-422-ceiling"
pattern="$build/yuv422-pattern"
for f in "$plugin" "$ceiling" "$pattern"; do
  [ -x "$f" ] || die "missing $f (build the GIMP 3 plug-in with -DRAWYUV_BUILD_BENCH=ON first)"
done

mkdir -p "$out/data"
out="$(realpath "$out")"
data="$out/data"
# Work files where the chroot sees them too (its /tmp is a tmpfs of its own).
work="$(mktemp -d "$out/work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Runs a command where gimp-console-3.0 is: here, or in the chroot with
# the build, the output and the work folder bound.
in_gimp3() {
  if command -v gimp-console-3.0 >/dev/null; then
    "$@"
  else
    "$root/scripts/gimp3-chroot.sh" ensure
    "$root/scripts/gimp3-chroot.sh" run --bind "$build" --bind "$out" -- "$@"
  fi
}

# One batch in a fresh private profile; extra environment assignments may
# come first. The console goes to $work/<name>.log.
run_gimp() {
  local name="$1"; shift
  local profile="$work/profile-$name"
  mkdir -p "$profile/gimp/plug-ins/file-raw-yuv-422" \
           "$profile/gimp/plug-ins/bench-raw-yuv-422-ceiling" "$profile/config" \
           "$profile/cache" "$profile/data"
  cp "$plugin" "$profile/gimp/plug-ins/file-raw-yuv-422/"
  cp "$ceiling" "$profile/gimp/plug-ins/bench-raw-yuv-422-ceiling/"
  in_gimp3 env "$@" GIMP3_DIRECTORY="$profile/gimp" XDG_CONFIG_HOME="$profile/config" \
    XDG_CACHE_HOME="$profile/cache" XDG_DATA_HOME="$profile/data" \
    ${cpus:+taskset -c "$cpus"} timeout --kill-after=10 1800 gimp-console-3.0 -i --batch-interpreter=python-fu-eval \
    -b "exec(open('$work/$name.py').read())" --quit > "$work/$name.log" 2>&1 ||
    { tail -30 "$work/$name.log" >&2; die "GIMP batch '$name' failed"; }
}

# size list as Python tuples: (tag, across, down, width, height, ppm, yuv)
cases_py="["
tags=()
for size in $sizes; do
  [[ "$size" =~ ^([1-5])x([1-5]):([0-9]+)x([0-9]+)$ ]] || die "bad size '$size' (AxB:WxH)"
  sx="${BASH_REMATCH[1]}" sy="${BASH_REMATCH[2]}" w="${BASH_REMATCH[3]}" h="${BASH_REMATCH[4]}"
  W=$((w * sx)) H=$((h * sy))
  ppm="$data/pattern-${W}x${H}.ppm"
  yuv="$data/hires-${sx}x${sy}-${w}x${h}.422"
  tiff="$data/hires-${sx}x${sy}-${w}x${h}-float.tif"
  [ -s "$ppm" ] || in_gimp3 "$pattern" "$W" "$H" "$ppm"
  tags+=("${W}x${H}:${sx}x${sy}")
  cases_py+="('${tags[-1]}', $sx, $sy, $W, $H, '$ppm', '$yuv', '$tiff'),"
done
cases_py+="]"

cat > "$work/common.py" <<EOF
import gi, os, sys, time
gi.require_version('Gimp', '3.0')
from gi.repository import Gimp, Gio
cases = $cases_py
pdb = Gimp.get_pdb()
def say(*parts):
    print(*parts, flush=True)
def load_yuv(path, processors, sx, sy, W, H, precision=0):
    proc = pdb.lookup_procedure('file-raw-yuv-422-load')
    config = proc.create_config()
    config.set_property('run-mode', Gimp.RunMode.NONINTERACTIVE)
    config.set_property('file', Gio.File.new_for_path(path))
    config.set_property('width', W // sx)
    config.set_property('height', H // sy)
    config.set_property('subimages-x', sx)
    config.set_property('subimages-y', sy)
    config.set_property('num-processors', processors)
    config.set_property('precision', precision)
    result = proc.run(config)
    if result.index(0) != Gimp.PDBStatusType.SUCCESS:
        raise RuntimeError('load of %s failed: %s' % (path, result.index(1)))
    return result.index(1)
def load_ppm(path):
    return Gimp.file_load(Gimp.RunMode.NONINTERACTIVE, Gio.File.new_for_path(path))
def load_ceiling(W, H, in_float=False):
    proc = pdb.lookup_procedure('bench-raw-yuv-422-ceiling')
    config = proc.create_config()
    config.set_property('width', W)
    config.set_property('height', H)
    config.set_property('float', in_float)
    result = proc.run(config)
    if result.index(0) != Gimp.PDBStatusType.SUCCESS:
        raise RuntimeError('ceiling of %dx%d failed' % (W, H))
    return result.index(1)
EOF

# --- The .422 inputs, written by the plug-in's export from the PPM, and
# the float TIFFs, written by GIMP's TIFF export from a float load of them.
echo "exec(open('$work/common.py').read())" > "$work/prep.py"
cat >> "$work/prep.py" <<'EOF'
def export(proc_name, image, path, **settings):
    proc = pdb.lookup_procedure(proc_name)
    config = proc.create_config()
    config.set_property('run-mode', Gimp.RunMode.NONINTERACTIVE)
    config.set_property('image', image)
    config.set_property('file', Gio.File.new_for_path(path + '.tmp'))
    for name, value in settings.items():
        config.set_property(name.replace('_', '-'), value)
    result = proc.run(config)
    image.delete()
    if result.index(0) != Gimp.PDBStatusType.SUCCESS:
        raise RuntimeError('export of %s failed' % path)
    os.rename(path + '.tmp', path)
    say('@@PREP', path)
def write_float_tiff(yuv, tiff, sx, sy, W, H):
    export('file-tiff-export', load_yuv(yuv, 8, sx, sy, W, H, 1), tiff, compression='none')
for tag, sx, sy, W, H, ppm, yuv, tiff in cases:
    if os.path.exists(yuv) and os.path.getsize(yuv) == W * H * 2 and \
       os.path.getmtime(yuv) >= os.path.getmtime(ppm):
        if not os.path.exists(tiff) or os.path.getmtime(tiff) < os.path.getmtime(yuv):
            write_float_tiff(yuv, tiff, sx, sy, W, H)
        continue
    export('file-raw-yuv-422-export', load_ppm(ppm), yuv, subimages_x=sx, subimages_y=sy)
    write_float_tiff(yuv, tiff, sx, sy, W, H)
EOF
echo "Writing the .422 inputs with the plug-in's export (where missing) ..."
run_gimp prep

# --- The timed batch.
{
  echo "exec(open('$work/common.py').read())"
  echo "rounds = $rounds"
  echo "procs = [$(echo "$procs" | tr ' ' ',')]"
  cat <<'EOF'
for rnd in range(rounds + 1):
    for tag, sx, sy, W, H, ppm, yuv, tiff in cases:
        runs = [('yuv', p, (lambda p=p: load_yuv(yuv, p, sx, sy, W, H))) for p in procs]
        runs.append(('ppm', 0, lambda: load_ppm(ppm)))
        runs.append(('ceiling', 0, lambda: load_ceiling(W, H)))
        runs += [('yuvf', p, (lambda p=p: load_yuv(yuv, p, sx, sy, W, H, 1)))
                 for p in procs]
        runs.append(('tiff', 0, lambda: load_ppm(tiff)))
        runs.append(('ceilingf', 0, lambda: load_ceiling(W, H, True)))
        for kind, p, load in runs:
            t0 = time.monotonic()
            image = load()
            dt = time.monotonic() - t0
            width = image.get_width()
            image.delete()
            if width != W:
                raise RuntimeError('%s %s: width %d' % (tag, kind, width))
            if rnd > 0:
                say('@@BENCH', tag, kind, p, rnd, '%.4f' % dt)
say('@@BENCH-DONE')
EOF
} > "$work/bench.py"
echo "Timing loads in gimp-console-3.0: $rounds rounds after one warm-up round ..."
run_gimp bench
grep -q '@@BENCH-DONE' "$work/bench.log" ||
  { tail -30 "$work/bench.log" >&2; die "the timed batch did not finish"; }
grep '^@@BENCH ' "$work/bench.log" | cut -d' ' -f2- | tr ' ' '\t' > "$out/gimp3-load-raw.tsv"

# --- Peak memory: one load per case and processor count, each a plug-in
# process of its own under /usr/bin/time.
if [ "$memory" -eq 1 ]; then
  for precision in 0 1; do
    for p in $procs; do
      {
        echo "exec(open('$work/common.py').read())"
        echo "for tag, sx, sy, W, H, ppm, yuv, tiff in cases:"
        echo "    load_yuv(yuv, $p, sx, sy, W, H, $precision).delete()"
      } > "$work/mem-$precision-$p.py"
      run_gimp "mem-$precision-$p" GIMP_PLUGIN_DEBUG_WRAP=file-raw-yuv-422 \
        GIMP_PLUGIN_DEBUG_WRAPPER="/usr/bin/time -a -o $work/mem-$precision-$p.txt -f %M"
    done
  done
  {
    echo "exec(open('$work/common.py').read())"
    echo "for tag, sx, sy, W, H, ppm, yuv, tiff in cases:"
    echo "    load_ppm(ppm).delete()"
  } > "$work/mem-ppm.py"
  run_gimp mem-ppm GIMP_PLUGIN_DEBUG_WRAP=file-pnm \
    GIMP_PLUGIN_DEBUG_WRAPPER="/usr/bin/time -a -o $work/mem-ppm.txt -f %M"
fi

# --- Report.
: > "$out/gimp3-load-mem.tsv"
if [ "$memory" -eq 1 ]; then
  for p in $procs ppm; do
    for kind in yuv yuvf; do
      procs_shown=$p file="$work/mem-0-$p.txt"
      [ "$kind" = yuvf ] && file="$work/mem-1-$p.txt"
      if [ "$p" = ppm ]; then
        [ "$kind" = yuv ] || continue
        kind=ppm procs_shown=0 file="$work/mem-ppm.txt"
      fi
      # One figure per picture, in the order of the cases.
      paste <(printf '%s\n' "${tags[@]}") <(cat "$file") |
        awk -F'\t' -v OFS='\t' -v kind=$kind -v p=$procs_shown '{ print $1, kind, p, $2 }' \
        >> "$out/gimp3-load-mem.tsv"
    done
  done
fi
awk -F'\t' -v time_goal=0.9 -v float_time_goal=1.0 -v ceiling_goal=1.05 -v mem_goal_mib=48 \
  -v float_mem_goal_mib=96 -f "$here/gimp3_load_report.awk" \
  "$out/gimp3-load-raw.tsv" "$out/gimp3-load-mem.tsv" > "$out/gimp3-load-report.txt"
[ -z "$cpus" ] || echo "(GIMP and its plug-ins on CPUs $cpus only)" >> "$out/gimp3-load-report.txt"
cat "$out/gimp3-load-report.txt"
