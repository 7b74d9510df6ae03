#!/usr/bin/env bash
# Turns the figures of gimp_load_bench.sh (DIR/gimp-load-raw.tsv, one line
# per load, and DIR/gimp-peak-memory.tsv) into the report DIR/gimp-load-report.txt,
# also printed, and with --plot PNG a gnuplot chart of load time against
# processors.
#
#   gimp_load_report.sh DIR [--plot PNG] [--goal PICTURE=RATIO]...
#
# Every ratio is taken within one round, between two loads that ran one
# right after the other in the same GIMP, and the report gives the median
# of those per-round ratios with their smallest and largest: a busy moment
# of the machine slows both loads of a round alike.
#
# Goals: a .422 load at most RATIO times GIMP's PPM load of the same
# picture (defaults 3840x2160=0.12 and 9520x6350=0.45; --goal adds or
# changes one), the parallel load (2 or more processors) no slower than the
# sequential one, and the plug-in's peak memory at most 32 MiB for every
# number of processors measured. "ceiling-tiles" is the benchmark plug-in
# writing a prepared block as whole tiles, as the loader hands its bands
# over, without reading or converting anything; "ceiling-jobs" the same
# through pixel regions in 64-row jobs, the way loads went before.
set -euo pipefail

dir="${1:?usage: gimp_load_report.sh DIR [--plot PNG] [--goal PICTURE=RATIO]...}"
shift
plot=""
goals="3840x2160=0.12 9520x6350=0.45"
while [ $# -gt 0 ]; do
  case "$1" in
    --plot) plot="${2:?}"; shift 2 ;;
    --goal) goals+=" ${2:?}"; shift 2 ;;
    *) echo "gimp_load_report: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
raw="$dir/gimp-load-raw.tsv"
[ -s "$raw" ] || { echo "gimp_load_report: no $raw (run gimp_load_bench.sh)" >&2; exit 1; }
memory="$dir/gimp-peak-memory.tsv"
[ -s "$memory" ] || memory=/dev/null

report() {
  if [ -s "$dir/gimp-load-machine.txt" ]; then cat "$dir/gimp-load-machine.txt"; fi
  awk -F'\t' -v goals="$goals" -v memfile="$memory" '
    function median(list, n,    i, j, t, a) {
      for (i = 1; i <= n; i++) a[i] = list[i]
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      lo = a[1]; hi = a[n]
      return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    # The median over rounds of ms(a) / ms(b); lo and hi are set as well.
    function ratio(tag, ka, pa, kb, pb,    r, n, x) {
      n = 0
      for (r = 1; r <= rounds; r++)
        if ((tag, ka, pa, r) in ms && (tag, kb, pb, r) in ms) x[++n] = ms[tag, ka, pa, r] / ms[tag, kb, pb, r]
      if (n == 0) { lo = hi = 0; return -1 }
      return median(x, n)
    }
    function times(tag, k, p,    r, n, x) {
      n = 0
      for (r = 1; r <= rounds; r++) if ((tag, k, p, r) in ms) x[++n] = ms[tag, k, p, r]
      return n ? median(x, n) : -1
    }
    function verdict(v, goal) { return v <= goal + 1e-9 ? "met" : "MISSED" }
    BEGIN {
      ng = split(goals, g, " ")
      for (i = 1; i <= ng; i++) { split(g[i], kv, "="); goal_of[kv[1]] = kv[2] }
      while ((getline line < memfile) > 0) {
        split(line, f, "\t")
        if (f[2] ~ /^[0-9]+$/) { nm++; mem_tag[nm] = f[1]; mem_procs[nm] = f[2]; mem_mib[nm] = f[3] }
      }
    }
    $4 > 0 {
      ms[$1, $2, $3, $4] = $5
      if ($4 > rounds) rounds = $4
      if (!($1 in seen)) { seen[$1] = 1; tags[++ntags] = $1 }
      if ($2 == "yuv" && !(($1, $3) in pseen)) { pseen[$1, $3] = 1; procs[$1, ++np[$1]] = $3 }
      if (!(($1, $2) in kseen) && $2 != "yuv") { kseen[$1, $2] = 1; kinds[$1, ++nk[$1]] = $2 }
    }
    END {
      printf "\nLoad times, medians of %d rounds (ms):\n", rounds
      printf "  %-10s %-26s %6s %9s\n", "picture", "load", "procs", "median"
      for (t = 1; t <= ntags; t++) {
        tag = tags[t]
        for (i = 1; i <= np[tag]; i++)
          printf "  %-10s %-26s %6d %9.1f\n", tag, ".422 (file-raw-yuv-422)", procs[tag, i], times(tag, "yuv", procs[tag, i])
        for (i = 1; i <= nk[tag]; i++)
          printf "  %-10s %-26s %6s %9.1f\n", tag, kinds[tag, i] == "ppm" ? "PPM (file-pnm-load)" : kinds[tag, i], "-", times(tag, kinds[tag, i], 0)
      }

      printf "\nRatios within each round, median (smallest .. largest) of %d rounds:\n", rounds
      for (t = 1; t <= ntags; t++) {
        tag = tags[t]
        for (i = 1; i <= np[tag]; i++) {
          p = procs[tag, i]
          v = ratio(tag, "yuv", p, "ppm", 0)
          if (v < 0) continue
          line = sprintf("%s load / PPM load, %d processor%s", tag, p, p == 1 ? "" : "s")
          if (tag in goal_of)
            printf "  %-52s %5.2f (%4.2f .. %4.2f)   goal <= %-5s %s\n", line, v, lo, hi, goal_of[tag], verdict(v, goal_of[tag])
          else
            printf "  %-52s %5.2f (%4.2f .. %4.2f)\n", line, v, lo, hi
        }
        for (i = 1; i <= np[tag]; i++) {
          p = procs[tag, i]
          if (p < 2) continue
          v = ratio(tag, "yuv", p, "yuv", 1)
          if (v < 0) continue
          line = sprintf("%s parallel / sequential load, %d processors", tag, p)
          printf "  %-52s %5.2f (%4.2f .. %4.2f)   goal <= 1.0   %s\n", line, v, lo, hi, verdict(v, 1.0)
        }
        for (i = 1; i <= np[tag]; i++) {
          p = procs[tag, i]
          v = ratio(tag, "yuv", p, "ceiling-tiles", 0)
          if (v < 0) continue
          printf "  %-52s %5.2f (%4.2f .. %4.2f)\n", sprintf("%s load / ceiling-tiles, %d processor%s", tag, p, p == 1 ? "" : "s"), v, lo, hi
        }
        v = ratio(tag, "ceiling-tiles", 0, "ppm", 0)
        if (v >= 0) printf "  %-52s %5.2f (%4.2f .. %4.2f)\n", tag " ceiling-tiles / PPM load", v, lo, hi
        v = ratio(tag, "ceiling-tiles", 0, "ceiling-jobs", 0)
        if (v >= 0) printf "  %-52s %5.2f (%4.2f .. %4.2f)\n", tag " ceiling-tiles / ceiling-jobs", v, lo, hi
      }

      if (nm > 0) {
        printf "\nPeak memory of the plug-in process (maximum resident set size):\n"
        for (i = 1; i <= nm; i++) {
          line = sprintf("%s, %d processor%s", mem_tag[i], mem_procs[i], mem_procs[i] == 1 ? "" : "s")
          printf "  %-52s %5.1f MiB          goal <= 32    %s\n", line, mem_mib[i], verdict(mem_mib[i], 32)
        }
      }
    }' "$raw"
}
report | tee "$dir/gimp-load-report.txt"

if [ -n "$plot" ]; then
  command -v gnuplot >/dev/null || { echo "gimp_load_report: gnuplot not found" >&2; exit 1; }
  # One data block per picture: processors, .422 median, PPM, ceiling-tiles,
  # goal (the picture's ratio times the PPM median, 0 without a goal).
  dat="$dir/gimp-load-plot.dat"
  awk -F'\t' -v goals="$goals" '
    function median(list, n,    i, j, t, a) {
      for (i = 1; i <= n; i++) a[i] = list[i]
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function times(tag, k, p,    r, n, x) {
      n = 0
      for (r = 1; r <= rounds; r++) if ((tag, k, p, r) in ms) x[++n] = ms[tag, k, p, r]
      return n ? median(x, n) : 0
    }
    BEGIN { ng = split(goals, g, " "); for (i = 1; i <= ng; i++) { split(g[i], kv, "="); goal_of[kv[1]] = kv[2] } }
    $4 > 0 {
      ms[$1, $2, $3, $4] = $5
      if ($4 > rounds) rounds = $4
      if (!($1 in seen)) { seen[$1] = 1; tags[++n] = $1 }
      if ($2 == "yuv" && !(($1, $3) in pseen)) { pseen[$1, $3] = 1; p[$1, ++np[$1]] = $3 }
    }
    END {
      for (t = 1; t <= n; t++) {
        tag = tags[t]
        print "# " tag
        ppm = times(tag, "ppm", 0)
        for (i = 1; i <= np[tag]; i++)
          print p[tag, i], times(tag, "yuv", p[tag, i]), ppm, times(tag, "ceiling-tiles", 0), (tag in goal_of) ? goal_of[tag] * ppm : 0
        print ""; print ""
      }
    }' "$raw" > "$dat"
  ntags="$(grep -c '^# ' "$dat")"
  titles="$(grep '^# ' "$dat" | sed 's/^# //' | tr '\n' ' ')"
  mkdir -p "$(dirname "$plot")"
  gnuplot -e "datafile='$dat'; outfile='$plot'; ntags=$ntags; titles='$titles'" \
    "$(dirname "${BASH_SOURCE[0]}")/load_plot.gp"
  echo "plot: $plot"
fi
