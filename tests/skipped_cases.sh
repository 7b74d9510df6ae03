#!/bin/sh
# The ctest test NAME.skipped: reports the cases that the GIMP test NAME
# skipped, from the report its binary wrote (harness/skip_report.cc), as
# skipped (exit 77) with one line each, and passes when every case ran.
report=$1
if [ ! -f "$report" ]; then
  echo "no skip report $report: its GIMP test did not run to the end"
  exit 1
fi
if [ ! -s "$report" ]; then
  echo "every case ran"
  exit 0
fi
echo "$(wc -l < "$report") cases skipped:"
cat "$report"
exit 77
