#!/usr/bin/env bash
# Remakes the pictures of the dialogs in docs/: the dialog tests take them
# from the real dialogs on their private X display (of colour patterns for
# the load dialog) and leave them in <build>/dialog-shots, GIMP 3's in
# <build>/dialog-shots-gimp3 (the Open dialog's previews of both GIMPs in
# <build>/dialog-shots).
#
#   scripts/update-dialog-screenshots.sh [BUILD_DIR]
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" > /dev/null
rm -f "$build"/dialog-shots/*.png "$build"/dialog-shots-gimp3/*.png
ctest --test-dir "$build" -L dialog --output-on-failure
mkdir -p docs
for shot in load-dialog load-dialog-needs load-dialog-known-sizes save-dialog save-dialog-read-back \
            save-dialog-loaded open-preview-gimp2 open-preview-gimp3; do
  cp "$build/dialog-shots/$shot.png" "docs/$shot.png"
  echo "docs/$shot.png"
done
for shot in load-dialog:gimp3-load-dialog save-dialog:gimp3-export-dialog; do
  cp "$build/dialog-shots-gimp3/${shot%%:*}.png" "docs/${shot#*:}.png"
  echo "docs/${shot#*:}.png"
done
