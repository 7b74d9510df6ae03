#!/usr/bin/env bash
# Loupe, GNOME's image viewer, in the clean Debian 13 (in_system.sh runs
# it): opens the first .422 of FOLDER under Xvfb, shows it, and steps to
# the next one with the Right key. Writes into OUT:
#   loupe-first.xwd, loupe-next.xwd   the screen with each picture
#   loupe-titles.txt                  the window's title before and after
#   loupe-window.txt                  its place on the screen (X, Y, WIDTH,
#                                     HEIGHT, as xdotool's --shell gives)
#   loupe.log                         Loupe's own output
#
#   loupe_check.sh FOLDER FIRST.422 OUT
set -uo pipefail

folder=$1 first=$2 out=$3
log=$out/loupe.log

# A display no X server of the machine holds (the X sockets are the host's).
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display" GDK_BACKEND=x11 GSK_RENDERER=cairo NO_AT_BRIDGE=1

dbus-run-session -- loupe "$folder/$first" > "$log" 2>&1 &
loupe=$!
# Loupe's window carries the picture's name once it shows it.
window=
for _ in $(seq 120); do
  window=$(xdotool search --name "$first" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -n "$window" ]; then
  sleep 3  # the picture decoded and drawn
  xdotool getwindowname "$window" > "$out/loupe-titles.txt"
  xdotool getwindowgeometry --shell "$window" > "$out/loupe-window.txt"
  xwd -root -silent > "$out/loupe-first.xwd"
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --window "$window" Right
  for _ in $(seq 40); do
    [ "$(xdotool getwindowname "$window")" != "$(head -n 1 "$out/loupe-titles.txt")" ] && break
    sleep 0.5
  done
  sleep 3
  xdotool getwindowname "$window" >> "$out/loupe-titles.txt"
  xwd -root -silent > "$out/loupe-next.xwd"
else
  echo "no Loupe window named $first" >> "$log"
fi
kill "$loupe" 2>/dev/null
wait "$loupe" 2>/dev/null
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit 0
