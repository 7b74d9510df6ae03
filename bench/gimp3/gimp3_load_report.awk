# The report of gimp3_load_bench.sh, from its two tables:
#   gimp3-load-raw.tsv  picture, kind (yuv, ppm, ceiling; yuvf, tiff, ceilingf: the
#                       float load, the float TIFF load, the float ceiling),
#                       processors, round, seconds
#   gimp3-load-mem.tsv  picture, kind, processors, peak KiB
# Medians per case and, against GIMP 3's own load of the same picture (PPM
# for the 8-bit load, a float TIFF for the float one) and against the
# ceiling of the same precision (the loader's hand-over alone), the median of the
# ratios taken within each round, so that a busy moment of the machine
# weighs on both sides of a ratio; then the peaks. The memory goal holds
# for the largest picture.
#
#   awk -F'\t' -v time_goal=0.9 -v float_time_goal=1.0 -v ceiling_goal=1.05 \
#       -v mem_goal_mib=48 -v float_mem_goal_mib=96 -f gimp3_load_report.awk RAW MEM
function median_of(a, m,   i, j, t) {
  for (i = 1; i <= m; i++)
    for (j = i + 1; j <= m; j++)
      if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
  return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
}
function median(key,   i, a, m) {
  m = count[key]
  for (i = 1; i <= m; i++) a[i] = seconds[key, i]
  m = median_of(a, m)
  fastest[key] = a[1]
  return m
}
# The median over the rounds of key's time over other's in the same round.
function paired_ratio(key, other,   r, a, m) {
  m = 0
  for (r in round_seen)
    if ((key, r) in by_round && (other, r) in by_round)
      a[++m] = by_round[key, r] / by_round[other, r]
  return median_of(a, m)
}
function name(kind, procs) {
  if (kind == "ppm") return "ppm (GIMP)"
  if (kind == "tiff") return "tiff f32 (GIMP)"
  if (kind == "ceiling") return "ceiling"
  if (kind == "ceilingf") return "ceiling f32"
  return (kind == "yuvf" ? "yuv f32 " : "yuv ") procs " proc"
}
# What a load is held to: GIMP's own load and the ceiling of its precision.
function own_of(kind) { return kind == "yuvf" || kind == "ceilingf" || kind == "tiff" ? "tiff" : "ppm" }
function ceiling_of(kind) { return kind == "yuvf" || kind == "tiff" || kind == "ceilingf" ? "ceilingf" : "ceiling" }
FNR == NR {
  key = $1 SUBSEP $2 SUBSEP $3
  if (!(key in count)) order[++cases] = key
  seconds[key, ++count[key]] = $5
  by_round[key, $4] = $5
  round_seen[$4] = 1
  next
}
{
  peak[++peaks] = $0
  split($1, side, /[x:]/)
  if (side[1] * side[2] > largest) largest = side[1] * side[2]
}
END {
  printf "Loads in GIMP 3, median of the rounds (s), against GIMP 3's own load of the picture\n"
  printf "(PPM; a 32-bit float TIFF for the float loads) and the ceiling of the same precision\n"
  printf "(medians of the ratios within each round)\n"
  printf "%-15s %-16s %8s %8s %7s %8s  goal <= %s (float %s) of GIMP's, <= %s of the ceiling\n",
         "picture", "load", "median", "min", "vs GIMP", "vs ceil", time_goal, float_time_goal,
         ceiling_goal
  for (i = 1; i <= cases; i++) {
    split(order[i], part, SUBSEP)
    to_ppm = paired_ratio(order[i], part[1] SUBSEP own_of(part[2]) SUBSEP "0")
    to_ceiling = paired_ratio(order[i], part[1] SUBSEP ceiling_of(part[2]) SUBSEP "0")
    m = median(order[i])
    verdict = ""
    goal = part[2] == "yuvf" ? float_time_goal : time_goal
    if (part[2] == "yuv" || part[2] == "yuvf")
      verdict = (to_ppm <= goal ? "met" : "MISSED") ", " \
                (to_ceiling <= ceiling_goal ? "met" : "MISSED")
    printf "%-15s %-16s %8.3f %8.3f %7.2f %8.2f  %s\n", part[1], name(part[2], part[3]), m,
           fastest[order[i]], to_ppm, to_ceiling, verdict
  }
  printf "\nPeak memory of the loading plug-in process (MiB), one load each\n"
  printf "%-15s %-16s %8s  goal <= %s, float <= %s (the largest picture)\n", "picture", "load",
         "MiB", mem_goal_mib, float_mem_goal_mib
  for (i = 1; i <= peaks; i++) {
    split(peak[i], part, "\t")
    split(part[1], side, /[x:]/)
    mib = part[4] / 1024
    goal = part[2] == "yuvf" ? float_mem_goal_mib : mem_goal_mib
    verdict = part[2] == "ppm" || side[1] * side[2] < largest ? "" \
              : (mib <= goal ? "met" : "MISSED")
    printf "%-15s %-16s %8.1f  %s\n", part[1], name(part[2], part[3]), mib, verdict
  }
}
