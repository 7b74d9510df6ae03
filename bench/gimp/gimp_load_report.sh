#!/usr/bin/env bash
# Turns the figures of gimp_load_bench.sh (DIR/gimp-load.tsv) into a table
# with the ratios against the goals (DIR/gimp-load.txt, also printed) and,
# with --plot PNG, a gnuplot chart of load time against processors.
#
#   gimp_load_report.sh DIR [--plot PNG]
#
# Goals: every .422 load at most 0.3 times the PPM load of the same picture;
# the parallel decoder (2 or more processors) within 1.3 times the ceiling.
# "ceiling" is bench-raw-yuv-422-ceiling writing the same pieces as the
# parallel decoder (64-row jobs of each sub-image, file order); "best" is
# the fastest of its three pixel-region write orders.
set -euo pipefail

dir="${1:?usage: gimp_load_report.sh DIR [--plot PNG]}"
shift
plot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --plot) plot="${2:?}"; shift 2 ;;
    *) echo "gimp_load_report: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
tsv="$dir/gimp-load.tsv"
[ -s "$tsv" ] || { echo "gimp_load_report: no $tsv (run gimp_load_bench.sh)" >&2; exit 1; }

awk -F'\t' '
  NR == 1 { next }
  { med[$1, $2, $3] = $4; mn[$1, $2, $3] = $5; runs[$1, $2, $3] = $6
    if (!($1 in seen)) { seen[$1] = 1; tags[++ntags] = $1 }
    if ($2 == "yuv" && !(($1, $3) in pseen)) { pseen[$1, $3] = 1; procs[$1, ++np[$1]] = $3 } }
  END {
    printf "%-10s %-22s %6s %10s %8s %7s %10s %7s  %s\n", "picture", "load", "procs", "median ms", "min ms",
           "vs PPM", "vs ceiling", "vs best", "goals"
    for (t = 1; t <= ntags; t++) {
      tag = tags[t]
      ppm = med[tag, "ppm", 0]; ceil = med[tag, "ceiling-jobs", 0]
      best = ceil
      split("ceiling-jobs ceiling-rows ceiling-bands", kinds, " ")
      for (k = 1; k <= 3; k++) if ((tag, kinds[k], 0) in med && med[tag, kinds[k], 0] < best) best = med[tag, kinds[k], 0]
      for (i = 1; i <= np[tag]; i++) {
        p = procs[tag, i]; m = med[tag, "yuv", p]
        rp = m / ppm; rc = m / ceil; rb = m / best
        goal = (rp <= 0.3) ? "PPM ok" : "PPM MISSED"
        if (p >= 2) goal = goal ", " ((rc <= 1.3) ? "ceiling ok" : "ceiling MISSED")
        printf "%-10s %-22s %6d %10.1f %8.1f %7.2f %10.2f %7.2f  %s\n", tag, ".422 (file-raw-yuv-422)", p, m,
               mn[tag, "yuv", p], rp, rc, rb, goal
      }
      printf "%-10s %-22s %6s %10.1f %8.1f %7.2f %10.2f %7.2f\n", tag, "PPM (file-pnm-load)", "-", ppm,
             mn[tag, "ppm", 0], 1.0, ppm / ceil, ppm / best
      for (k = 1; k <= 3; k++) if ((tag, kinds[k], 0) in med)
        printf "%-10s %-22s %6s %10.1f %8.1f %7.2f %10.2f %7.2f\n", tag, kinds[k], "-",
               med[tag, kinds[k], 0], mn[tag, kinds[k], 0], med[tag, kinds[k], 0] / ppm,
               med[tag, kinds[k], 0] / ceil, med[tag, kinds[k], 0] / best
      # Whole tiles without fetching them: not a pixel-region order, so not "best".
      if ((tag, "ceiling-tiles", 0) in med)
        printf "%-10s %-22s %6s %10.1f %8.1f %7.2f %10.2f %7.2f\n", tag, "ceiling-tiles", "-",
               med[tag, "ceiling-tiles", 0], mn[tag, "ceiling-tiles", 0], med[tag, "ceiling-tiles", 0] / ppm,
               med[tag, "ceiling-tiles", 0] / ceil, med[tag, "ceiling-tiles", 0] / best
    }
  }' "$tsv" > "$dir/gimp-load.txt"

{
  if [ -s "$dir/gimp-load-machine.txt" ]; then cat "$dir/gimp-load-machine.txt"; fi
  cat "$dir/gimp-load.txt"
  if [ -s "$dir/gimp-peak-memory.tsv" ]; then
    echo
    echo "peak memory of the plug-in process (maximum resident set size):"
    awk -F'\t' 'NR > 1 { printf "  %s, %s processor(s): %s MiB\n", $1, $2, $3 }' "$dir/gimp-peak-memory.tsv"
  fi
} | tee "$dir/gimp-load-report.txt"

if [ -n "$plot" ]; then
  command -v gnuplot >/dev/null || { echo "gimp_load_report: gnuplot not found" >&2; exit 1; }
  # One data block per picture: processors, .422 median, PPM, ceiling.
  dat="$dir/gimp-load-plot.dat"
  awk -F'\t' '
    NR == 1 { next }
    { med[$1, $2, $3] = $4; if (!($1 in seen)) { seen[$1] = 1; tags[++n] = $1 }
      if ($2 == "yuv") { p[$1, ++np[$1]] = $3 } }
    END {
      for (t = 1; t <= n; t++) {
        tag = tags[t]
        print "# " tag
        for (i = 1; i <= np[tag]; i++)
          print p[tag, i], med[tag, "yuv", p[tag, i]], med[tag, "ppm", 0], med[tag, "ceiling-jobs", 0]
        print ""; print ""
      }
    }' "$tsv" > "$dat"
  ntags="$(grep -c '^# ' "$dat")"
  titles="$(grep '^# ' "$dat" | sed 's/^# //' | tr '\n' ' ')"
  mkdir -p "$(dirname "$plot")"
  gnuplot -e "datafile='$dat'; outfile='$plot'; ntags=$ntags; titles='$titles'" \
    "$(dirname "${BASH_SOURCE[0]}")/load_plot.gp"
  echo "plot: $plot"
fi
