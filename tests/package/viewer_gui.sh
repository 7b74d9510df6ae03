#!/usr/bin/env bash
# Inside a clean Debian with the packages installed (in_system.sh runs it
# in a D-Bus session of its own): the desktop's image viewers open a .422
# on a private X display and show it; eog steps to the next .422 of the
# folder with the Right key. Every viewer gets the same folder of two
# pictures (first.422: red left half, blue right half; second.422: green
# over yellow) and is left as a user would find it. What it finds goes into
# OUT for the host to judge:
#   VIEWER.xwd, VIEWER.geometry   the screen with the viewer's window, and
#                                 the window's place (xdotool's shell format)
#   VIEWER.title                  the window's name
#   eog-next.xwd, eog-next.title  after Right
#   dolphin.xwd, dolphin-thumbnail.png  Dolphin on the folder, and the
#                                 thumbnail it had made of first.422 (the
#                                 freedesktop cache in ~/.cache/thumbnails,
#                                 emptied before)
#
#   viewer_gui.sh OUT FOLDER VIEWER...     (VIEWER: eog gwenview ristretto dolphin)
#
# DOLPHIN_WITHOUT names a loader file that is moved aside while Dolphin
# runs (and back), so that its thumbnail must come another way.
set -uo pipefail
out=$1 folder=$2
shift 2
log=$out/gui.log

exec 3> "$out/display.txt"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >> "$log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$out/display.txt" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$out/display.txt")
export XDG_RUNTIME_DIR=/tmp/runtime-$(id -u) XDG_CACHE_HOME=$HOME/.cache
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
# Nothing of the viewers' may stay on the system: no shader cache.
export MESA_SHADER_CACHE_DISABLE=true

# The first window whose name has PATTERN, within 60 s.
window_named() {
  local id _
  for _ in $(seq 120); do
    id=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}

shoot() {  # shoot NAME WINDOW
  # A moment for the picture to be drawn after the window maps.
  sleep 3
  xdotool getwindowname "$2" > "$out/$1.title" 2>> "$log"
  xdotool getwindowgeometry --shell "$2" > "$out/$1.geometry" 2>> "$log"
  xwd -root -silent > "$out/$1.xwd" 2>> "$log"
}

# Dolphin shows the folder with previews (its default) and has KIO make
# them; the thumbnail of first.422 lands in the freedesktop cache.
dolphin_thumbnail() {
  local uri sum file _
  uri="file://$folder/first.422"
  sum=$(printf '%s' "$uri" | md5sum | cut -d' ' -f1)
  # The cache emptied first (eog's thumbnail factory may have filled it),
  # its folders there as a desktop has them.
  rm -rf "$HOME/.cache/thumbnails"
  mkdir -p -m 0700 "$HOME"/.cache/thumbnails/{normal,large,x-large,xx-large}
  # A loader Dolphin must do without: its thumbnail then comes another way.
  [ -z "${DOLPHIN_WITHOUT:-}" ] || mv "$DOLPHIN_WITHOUT" "$DOLPHIN_WITHOUT.hidden"
  dolphin "$folder" >> "$log" 2>&1 &
  local pid=$!
  for _ in $(seq 120); do
    file=$(ls "$HOME"/.cache/thumbnails/*/"$sum.png" 2> /dev/null | head -n 1)
    [ -n "$file" ] && break
    sleep 0.5
  done
  if window=$(window_named gui); then
    xdotool windowsize "$window" 1280 800 windowmove "$window" 0 0 >> "$log" 2>&1
    shoot dolphin "$window"
  fi
  if [ -n "$file" ]; then
    cp "$file" "$out/dolphin-thumbnail.png"
  else
    echo "Dolphin made no thumbnail of $uri" >> "$log"
  fi
  kill "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  [ -z "${DOLPHIN_WITHOUT:-}" ] || mv "$DOLPHIN_WITHOUT.hidden" "$DOLPHIN_WITHOUT"
}

for viewer in "$@"; do
  echo "-- $viewer" >> "$log"
  if [ "$viewer" = dolphin ]; then
    dolphin_thumbnail
    continue
  fi
  "$viewer" "$folder/first.422" >> "$log" 2>&1 &
  pid=$!
  if window=$(window_named first); then
    # Full screen size, so that every viewer shows the picture at the same place.
    xdotool windowsize "$window" 1280 800 windowmove "$window" 0 0 >> "$log" 2>&1
    shoot "$viewer" "$window"
    if [ "$viewer" = eog ]; then
      # No window manager: the focus is set directly, then the key typed.
      xdotool windowfocus --sync "$window" key Right >> "$log" 2>&1
      if next=$(window_named second); then
        shoot eog-next "$next"
      else
        echo "eog did not step to second.422" >> "$log"
      fi
    fi
  else
    echo "$viewer showed no window named first" >> "$log"
  fi
  kill "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
done
kill "$xvfb"
wait "$xvfb" 2> /dev/null
exit 0
