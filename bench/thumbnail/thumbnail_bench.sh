#!/usr/bin/env bash
# The thumbnails beside what they replace, each pair side by side in one run:
#
#   - in GIMP 2.10 and in GIMP 3: the thumbnail procedure
#     file-raw-yuv-422-load-thumb (thumb-size 128, what the Open dialog asks
#     for) against the full load file-raw-yuv-422-load of the same file, in
#     the same GIMP batch, for 9520 x 6350 (5 x 5 of 1904 x 1270) and
#     3840 x 2160 (2 x 2 of 1920 x 1080); goals 0.05 and 0.1;
#   - beside them the floor of any plug-in procedure call: the thumbnail
#     procedure on a file whose size fits no geometry, which starts the
#     plug-in, reads nothing and fails at once;
#   - yuv422-thumbnailer -s 256 of the 9520 x 6350 .422 against
#     gdk-pixbuf-thumbnailer -s 256 of JPEGs of the same picture (quality
#     90 and 75): wall time of the whole process and its peak resident
#     memory; goals 0.1 of the time and no more memory.
#
# Every pair runs interleaved, round after round (the first round warms the
# page cache and is not counted); the figure is the median of the rounds.
# GIMP times each call inside its batch (Script-Fu's gettimeofday in 2.10,
# Python's time.monotonic in GIMP 3), from the call to the image id, every
# image deleted at once.
#
#   thumbnail_bench.sh --build DIR [--gimp3-build DIR] --out DIR [--rounds N]
#
# DIR is a build with yuv422-thumbnailer, the 2.10 plug-in and
# bench/thumbnail/thumbnail_inputs; --gimp3-build a GIMP 3 build of the
# plug-in (left out: no GIMP 3 figures). Figures go to OUT/thumbnail-*.tsv,
# the report to OUT/thumbnail-report.txt.
set -euo pipefail

build="" gimp3_build="" out="" rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --gimp3-build) gimp3_build="${2:?}"; shift 2 ;;
    --out) out="${2:?}"; shift 2 ;;
    --rounds) rounds="${2:?}"; shift 2 ;;
    -h|--help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "thumbnail_bench: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
die() { echo "thumbnail_bench: $*" >&2; exit 1; }
[ -n "$build" ] && [ -n "$out" ] || die "--build DIR and --out DIR are needed"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "$build")"
thumbnailer="$build/src/thumbnailer/yuv422-thumbnailer"
inputs="$build/bench/thumbnail/thumbnail_inputs"
plugin="$build/plug-ins/file-raw-yuv-422"
for f in "$thumbnailer" "$inputs" "$plugin"; do [ -x "$f" ] || die "missing $f"; done
for tool in gdk-pixbuf-thumbnailer /usr/bin/time convert; do
  command -v "$tool" > /dev/null || die "no $tool (scripts/install-deps.sh bench)"
done

mkdir -p "$out/data"
out="$(realpath "$out")"
data="$out/data"
work="$(mktemp -d "$out/work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# tag across down width height: the two pictures.
sizes=("9520x6350 5 5 1904 1270" "3840x2160 2 2 1920 1080")
for size in "${sizes[@]}"; do
  read -r tag sx sy w h <<< "$size"
  yuv="$data/hires-$tag.422"
  if [ ! -s "$yuv" ] || [ "$yuv" -ot "$inputs" ]; then
    "$inputs" "$w" "$h" "$sx" "$sy" "$yuv" "$data/picture-$tag.ppm"
  fi
done
no_geometry="$data/no-geometry.422"
head -c 4802 /dev/zero > "$no_geometry"
# The peer's JPEGs of the same picture at GIMP's default quality and at a
# lighter one, which decodes faster.
for quality in 90 75; do
  jpeg="$data/picture-9520x6350-q$quality.jpg"
  [ -s "$jpeg" ] && [ "$jpeg" -nt "$data/hires-9520x6350.422" ] ||
    convert "$data/picture-9520x6350.ppm" -quality $quality "$jpeg"
done

# --- GIMP 2.10.
{
  cat <<'SCM'
(define (bench-now) (let ((t (gettimeofday))) (+ (* (car t) 1000000) (cadr t))))
(define (bench-say . parts) (gimp-message (apply string-append parts)))
(define (bench-one kind tag round thunk)
  (let* ((t0 (bench-now)) (image (thunk)) (t1 (bench-now)))
    (gimp-image-delete image)
    (if (> round 0)
        (bench-say "@@BENCH " kind " " tag " " (number->string round) " "
                   (number->string (/ (- t1 t0) 1000000.0))))))
(define (bench-floor round file)
  (let* ((t0 (bench-now)) (ignored (catch #f (file-raw-yuv-422-load-thumb file 128))) (t1 (bench-now)))
    (if (> round 0)
        (bench-say "@@BENCH floor call " (number->string round) " "
                   (number->string (/ (- t1 t0) 1000000.0))))))
SCM
  echo "(define bench-rounds $rounds)"
  echo "(let loop ((round 0)) (if (<= round bench-rounds) (begin"
  echo "  (bench-floor round \"$no_geometry\")"
  for size in "${sizes[@]}"; do
    read -r tag _ <<< "$size"
    f="$data/hires-$tag.422"
    echo "  (bench-one \"thumb\" \"$tag\" round (lambda () (car (file-raw-yuv-422-load-thumb \"$f\" 128))))"
    echo "  (bench-one \"load\" \"$tag\" round (lambda () (car (file-raw-yuv-422-load RUN-NONINTERACTIVE \"$f\" \"$f\"))))"
  done
  echo "  (loop (+ round 1)))))"
  echo "(bench-say \"@@BENCH-DONE\")"
} > "$work/gimp2.scm"
echo "Thumbnail procedure and full load in gimp-console-2.10: $rounds rounds after a warm-up ..."
"$build/gimp-session" --host gimp2 -p "$plugin" --timeout 1800 --script "$work/gimp2.scm" \
  > "$work/gimp2.log" 2>&1 || { tail -30 "$work/gimp2.log" >&2; die "the GIMP 2.10 batch failed"; }
grep -q '@@BENCH-DONE' "$work/gimp2.log" || { tail -30 "$work/gimp2.log" >&2; die "GIMP 2.10 did not finish"; }
grep -o '@@BENCH [a-z]* [0-9a-z]* [0-9]* [0-9.]*' "$work/gimp2.log" |
  awk -v OFS='\t' '{ print "gimp2", $2, $3, $4, $5 }' \
  > "$out/thumbnail-gimp.tsv"

# --- GIMP 3, where there is a build of the plug-in for it.
if [ -n "$gimp3_build" ]; then
  gimp3_build="$(realpath "$gimp3_build")"
  profile="$work/gimp3-profile"
  mkdir -p "$profile/gimp/plug-ins/file-raw-yuv-422" "$profile/config" "$profile/cache" "$profile/data"
  cp "$gimp3_build/plug-ins3/file-raw-yuv-422" "$profile/gimp/plug-ins/file-raw-yuv-422/"
  {
    echo "rounds = $rounds"
    echo "cases = ["
    for size in "${sizes[@]}"; do
      read -r tag _ <<< "$size"
      echo "    ('$tag', '$data/hires-$tag.422'),"
    done
    echo "]"
    echo "no_geometry = '$no_geometry'"
    cat <<'PY'
import gi, time
gi.require_version('Gimp', '3.0')
from gi.repository import Gimp, Gio
pdb = Gimp.get_pdb()
def thumb(path):
    proc = pdb.lookup_procedure('file-raw-yuv-422-load-thumb')
    config = proc.create_config()
    config.set_property('file', Gio.File.new_for_path(path))
    config.set_property('thumb-size', 128)
    result = proc.run(config)
    if result.index(0) != Gimp.PDBStatusType.SUCCESS:
        raise RuntimeError('thumbnail of %s failed' % path)
    return result.index(1)
def load(path):
    return Gimp.file_load(Gimp.RunMode.NONINTERACTIVE, Gio.File.new_for_path(path))
def floor():
    proc = pdb.lookup_procedure('file-raw-yuv-422-load-thumb')
    config = proc.create_config()
    config.set_property('file', Gio.File.new_for_path(no_geometry))
    config.set_property('thumb-size', 128)
    t0 = time.monotonic()
    proc.run(config)
    return time.monotonic() - t0
for rnd in range(rounds + 1):
    dt = floor()
    if rnd > 0:
        print('@@BENCH floor call %d %.4f' % (rnd, dt), flush=True)
    for tag, path in cases:
        for kind, call in (('thumb', thumb), ('load', load)):
            t0 = time.monotonic()
            image = call(path)
            dt = time.monotonic() - t0
            image.delete()
            if rnd > 0:
                print('@@BENCH', kind, tag, rnd, '%.4f' % dt, flush=True)
print('@@BENCH-DONE', flush=True)
PY
  } > "$work/gimp3.py"
  run3=()
  if ! command -v gimp-console-3.0 > /dev/null; then
    "$root/scripts/gimp3-chroot.sh" ensure
    run3=("$root/scripts/gimp3-chroot.sh" run --bind "$out" --)
  fi
  echo "The same in gimp-console-3.0 ..."
  "${run3[@]}" env GIMP3_DIRECTORY="$profile/gimp" XDG_CONFIG_HOME="$profile/config" \
    XDG_CACHE_HOME="$profile/cache" XDG_DATA_HOME="$profile/data" \
    timeout --kill-after=10 1800 gimp-console-3.0 -i --batch-interpreter=python-fu-eval \
    -b "exec(open('$work/gimp3.py').read())" --quit > "$work/gimp3.log" 2>&1 ||
    { tail -30 "$work/gimp3.log" >&2; die "the GIMP 3 batch failed"; }
  grep -q '@@BENCH-DONE' "$work/gimp3.log" || { tail -30 "$work/gimp3.log" >&2; die "GIMP 3 did not finish"; }
  grep '^@@BENCH ' "$work/gimp3.log" | awk -v OFS='\t' '{ print "gimp3", $2, $3, $4, $5 }' \
    >> "$out/thumbnail-gimp.tsv"
fi

# --- The desktop's thumbnailers, as processes.
echo "yuv422-thumbnailer and gdk-pixbuf-thumbnailer, -s 256: $rounds rounds after a warm-up ..."
/usr/bin/python3 - "$rounds" "$thumbnailer" "$data" "$work" > "$out/thumbnail-desktop.tsv" <<'PY'
import os, subprocess, sys, time
rounds, ours, data, work = int(sys.argv[1]), *sys.argv[2:]
runs = [("yuv422-thumbnailer", [ours, "-s", "256", data + "/hires-9520x6350.422"])]
for quality in (90, 75):
    jpeg = f"{data}/picture-9520x6350-q{quality}.jpg"
    runs.append((f"gdk-pixbuf-thumbnailer-q{quality}:{os.path.getsize(jpeg)}",
                 ["gdk-pixbuf-thumbnailer", "-s", "256", jpeg]))
# Each run writes a new file, as a thumbnail factory has it do: a file
# renamed or truncated over an old one makes ext4 wait for the old blocks.
# The peak memory from GNU time, a small process that starts the program:
# a program forked from Python would count Python's pages as its own.
for rnd in range(rounds + 1):
    for name, argv in runs:
        out = work + "/out.png"
        if os.path.exists(out):
            os.unlink(out)
        t0 = time.monotonic()
        subprocess.run(argv + [out], check=True)
        dt = time.monotonic() - t0
        os.unlink(out)
        peak = subprocess.run(["/usr/bin/time", "-f", "%M", *argv, out], check=True,
                              capture_output=True, text=True).stderr.split()[-1]
        if rnd > 0:
            print(f"{name}\t{rnd}\t{dt:.4f}\t{peak}")
PY

# --- Report: medians, and the ratios within each round (a busy moment of
# the machine slows both calls of a round alike), median [smallest,
# largest].
/usr/bin/python3 - "$out" "$rounds" <<'PY' | tee "$out/thumbnail-report.txt"
import collections, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
def spread(values):
    return f"{statistics.median(values):.3f} [{min(values):.3f}, {max(values):.3f}]"
gimp = collections.defaultdict(dict)   # (host, tag) -> kind -> round -> seconds
for line in open(out + "/thumbnail-gimp.tsv"):
    host, kind, tag, rnd, seconds = line.split()
    gimp[host, tag].setdefault(kind, {})[int(rnd)] = float(seconds)
print(f"Thumbnails against what they replace ({rounds} rounds after a warm-up)\n")
print("GIMP        picture     thumb-size 128  full load  ratio in a round        goal")
for host in ("gimp2", "gimp3"):
    name = "GIMP 2.10" if host == "gimp2" else "GIMP 3"
    if (host, "call") in gimp:
        floor = statistics.median(gimp[host, "call"]["floor"].values())
        print(f"{name:11} a call that reads nothing: {floor:.3f} s (the floor of any plug-in call)")
    for tag, goal in (("9520x6350", 0.05), ("3840x2160", 0.1)):
        if (host, tag) not in gimp:
            continue
        thumb, load = gimp[host, tag]["thumb"], gimp[host, tag]["load"]
        ratios = [thumb[r] / load[r] for r in thumb]
        verdict = "met" if statistics.median(ratios) <= goal else "NOT MET"
        print(f"{name:11} {tag:11} {statistics.median(thumb.values()):10.3f} s "
              f"{statistics.median(load.values()):8.3f} s  {spread(ratios):22} <= {goal} {verdict}")
desktop = collections.defaultdict(dict)  # program -> round -> (seconds, KiB)
for line in open(out + "/thumbnail-desktop.tsv"):
    program, rnd, seconds, kib = line.split()
    desktop[program][int(rnd)] = (float(seconds), int(kib))
ours = desktop.pop("yuv422-thumbnailer")
print(f"\n-s 256 of 9520 x 6350: yuv422-thumbnailer of the .422 "
      f"({statistics.median(v[0] for v in ours.values()):.4f} s, "
      f"{statistics.median(v[1] for v in ours.values()) / 1024:.1f} MiB) against "
      f"gdk-pixbuf-thumbnailer of a JPEG of the same picture")
for program, peer in desktop.items():
    quality, size = program.split("-")[-1].split(":")
    times = [ours[r][0] / peer[r][0] for r in ours]
    memory = [ours[r][1] / peer[r][1] for r in ours]
    print(f"JPEG {quality}, {int(size) / 1e6:.1f} MB: "
          f"{statistics.median(v[0] for v in peer.values()):.4f} s, "
          f"{statistics.median(v[1] for v in peer.values()) / 1024:.1f} MiB; time ratio "
          f"{spread(times)} <= 0.1 {'met' if statistics.median(times) <= 0.1 else 'NOT MET'}, "
          f"memory ratio {spread(memory)} <= 1 "
          f"{'met' if statistics.median(memory) <= 1 else 'NOT MET'}")
PY
