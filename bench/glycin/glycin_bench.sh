#!/usr/bin/env bash
# glycin's loader beside glycin's JPEG loader, side by side in one run, in
# a Debian 13 system with glycin (the project's, scripts/debian-system.sh,
# entered with bubblewrap so that glycin's own sandbox is on):
#
#   - the first frame through glycin's own API (gir1.2-gly-1, Gly.Loader
#     with the bubblewrap sandbox) of the .422 / of the same picture as a
#     JPEG of quality 90, for 9520 x 6350 (5 x 5 of 1904 x 1270) and
#     3840 x 2160 (2 x 2 of 1920 x 1080) picture-like scenes; goal 0.5;
#   - the loader process's peak resident memory / the R'G'B' frame it
#     returns; goal 1.1 (the JPEG loader's beside it);
#   - where the time and memory go: the same for a 64 x 48 picture, the
#     floor of any load (glycin's sandbox and D-Bus, the loader process and
#     its libraries), and each figure again less that floor; then the
#     loader's stream decode alone (stream_decode_bench, from a socket
#     filled as glycin fills it, and its two passes in memory).
#
# Interleaved, round after round (the first a warm-up); times and peaks
# are the medians of the rounds, each time ratio the median [smallest,
# largest] of the per-round ratios.
#
#   glycin_bench.sh --build DIR --inputs DIR --out DIR [--rounds N]
#
# --build: a Debian 13 build with glycin-raw-yuv-422 (the GIMP 3 chroot's);
# --inputs: a build with bench/thumbnail/thumbnail_inputs. Figures go to
# OUT/glycin.tsv, the report to OUT/glycin-report.txt.
set -euo pipefail

build="" inputs_build="" out="" rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?}"; shift 2 ;;
    --inputs) inputs_build="${2:?}"; shift 2 ;;
    --out) out="${2:?}"; shift 2 ;;
    --rounds) rounds="${2:?}"; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "glycin_bench: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
die() { echo "glycin_bench: $*" >&2; exit 1; }
[ -n "$build" ] && [ -n "$inputs_build" ] && [ -n "$out" ] || die "--build, --inputs and --out are needed"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "$build")"
loader="$build/src/viewers/glycin/glycin-raw-yuv-422"
inputs="$(realpath "$inputs_build")/bench/thumbnail/thumbnail_inputs"
stream_bench="$(realpath "$inputs_build")/bench/glycin/stream_decode_bench"
for f in "$loader" "$inputs" "$stream_bench"; do [ -x "$f" ] || die "missing $f"; done
command -v convert > /dev/null || die "no convert (scripts/install-deps.sh bench)"

mkdir -p "$out/data"
out="$(realpath "$out")"
data="$out/data"
sizes=("9520x6350 5 5 1904 1270" "3840x2160 2 2 1920 1080" "floor-64x48 1 1 64 48")
cases=()
for size in "${sizes[@]}"; do
  read -r tag sx sy w h <<< "$size"
  yuv="$data/hires-$tag.422" jpeg="$data/picture-$tag-q90.jpg"
  if [ ! -s "$yuv" ] || [ "$yuv" -ot "$inputs" ]; then
    "$inputs" "$w" "$h" "$sx" "$sy" "$yuv" "$data/picture-$tag.ppm"
  fi
  [ -s "$jpeg" ] && [ "$jpeg" -nt "$yuv" ] || convert "$data/picture-$tag.ppm" -quality 90 "$jpeg"
  cases+=("$tag:$yuv:$jpeg")
done

work="$(mktemp -d "$out/work.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$loader" "$here/glycin_bench.py" "$root/desktop/file-raw-yuv-422.xml" "$work/"
sed 's|^Exec=.*|Exec=/usr/libexec/glycin-loaders/1+/glycin-raw-yuv-422|' \
  "$build/src/viewers/glycin/raw-yuv-422.conf" > "$work/raw-yuv-422.conf"
cat > "$work/in_system.sh" <<'SH'
set -eu
work=$1 rounds=$2
shift 2
export DEBIAN_FRONTEND=noninteractive
{ apt-get update -qq && apt-get install -y -qq glycin-loaders gir1.2-gly-1 python3-gi bubblewrap \
    shared-mime-info; } > "$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; exit 1; }
install -m 755 "$work/glycin-raw-yuv-422" /usr/libexec/glycin-loaders/1+/
install -m 644 "$work/raw-yuv-422.conf" /usr/share/glycin-loaders/1+/conf.d/
install -m 644 "$work/file-raw-yuv-422.xml" /usr/share/mime/packages/
update-mime-database /usr/share/mime
HOME=/tmp python3 "$work/glycin_bench.py" "$rounds" "$@"
SH
echo "glycin's first frame, .422 beside JPEG q90, in Debian 13: $rounds rounds after a warm-up ..."
RAWYUV_ENTER=bwrap "$root/scripts/debian-system.sh" run trixie --bind "$work" --bind "$data" -- \
  bash "$work/in_system.sh" "$work" "$rounds" "${cases[@]}" > "$work/bench.log" 2>&1 ||
  { tail -30 "$work/bench.log" >&2; die "the glycin run failed"; }
grep '^@@BENCH ' "$work/bench.log" | awk -v OFS='\t' '{ print $2, $3, $4, $5, $6, $7 }' > "$out/glycin.tsv"
[ -s "$out/glycin.tsv" ] || { tail -30 "$work/bench.log" >&2; die "no figures"; }

awk -F '\t' -v goal_time=0.5 -v goal_memory=1.1 '
  function median(list, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) {
      t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
  }
  # $1 kind, $2 tag, $3 round, $4 seconds, $5 loader peak, $6 frame bytes
  { key = $1 " " $2; n[key]++; secs[key, n[key]] = $4; peak[key, n[key]] = $5; frame[key] = $6
    at[key, $3] = $4; tags[$2] = 1; if ($3 > rounds) rounds = $3 }
  END {
    for (tag in tags) for (k = 1; k <= 2; k++) {
      kind = k == 1 ? "422" : "jpeg"; key = kind " " tag
      for (i = 1; i <= n[key]; i++) { s[i] = secs[key, i]; p[i] = peak[key, i] }
      t[key] = median(s, n[key]); m[key] = median(p, n[key])
    }
    printf "%-12s %-5s %9s %12s %11s %10s\n", "picture", "kind", "seconds", "loader peak", "frame", "peak/frame"
    for (tag in tags) {
      for (k = 1; k <= 2; k++) {
        kind = k == 1 ? "422" : "jpeg"; key = kind " " tag
        printf "%-12s %-5s %9.3f %9.1f MB %8.1f MB %10.2f\n", tag, kind, t[key], m[key] / 1e6,
               frame[key] / 1e6, m[key] / frame[key]
      }
      if (tag ~ /^floor/) { print ""; continue }
      # Each round ratio between the two loads that ran one after the other;
      # the median of the rounds [smallest, largest].
      f = "floor-64x48"; low = 1e9; high = 0
      for (r = 1; r <= rounds; r++) {
        ratio[r] = at["422 " tag, r] / at["jpeg " tag, r]
        bare[r] = (at["422 " tag, r] - at["422 " f, r]) / (at["jpeg " tag, r] - at["jpeg " f, r])
        if (ratio[r] < low) low = ratio[r]; if (ratio[r] > high) high = ratio[r]
      }
      printf "%-12s .422 / JPEG time %.2f [%.2f, %.2f] (goal <= %.1f), .422 peak / frame %.2f (goal <= %.1f)\n",
             tag, median(ratio, rounds), low, high, goal_time, m["422 " tag] / frame["422 " tag], goal_memory
      printf "%-12s less the floor: time %.2f, (peak - floor peak) / frame %.2f\n\n", tag,
             median(bare, rounds), (m["422 " tag] - m["422 " f]) / frame["422 " tag]
    }
  }' "$out/glycin.tsv" | tee "$out/glycin-report.txt"
echo "The loader's stream decode alone, outside glycin:" | tee -a "$out/glycin-report.txt"
"$stream_bench" "$rounds" "$data/hires-9520x6350.422" "$data/hires-3840x2160.422" |
  tee -a "$out/glycin-report.txt"
