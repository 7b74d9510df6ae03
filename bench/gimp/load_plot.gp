# Load time against processors, one panel per picture: the .422 loader as
# points and lines; GIMP's PPM load, the whole-tile ceiling and the goal
# (the picture's ratio times the PPM load) as flat reference lines.
# Called by gimp_load_report.sh with datafile, outfile, ntags and titles.
set terminal pngcairo size 1200,600 font "sans,11" noenhanced
set output outfile
set multiplot layout 1, ntags
set grid ytics
set xlabel "processors (num_processors of the stored record)"
set ylabel "wall time per load, median (ms)"
set logscale x 2
set xrange [0.8:40]
set xtics (1, 2, 4, 8, 16, 32)
set yrange [0:*]
set offsets 0, 0, graph 0.05, 0
set key bottom center box opaque
do for [i = 0:ntags - 1] {
  set title sprintf("HiRes %s", word(titles, i + 1))
  plot datafile index i using 1:2 with linespoints lw 2 pt 7 title ".422 (file-raw-yuv-422)", \
       datafile index i using 1:3 with lines lw 2 dt 2 title "PPM (file-pnm-load)", \
       datafile index i using 1:4 with lines lw 2 dt 3 title "ceiling: whole tiles, no file, no conversion", \
       datafile index i using 1:($5 > 0 ? $5 : NaN) with lines lw 1 dt 4 lc rgb "gray40" title "goal"
}
unset multiplot
