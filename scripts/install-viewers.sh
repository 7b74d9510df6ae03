#!/usr/bin/env bash
# Installs the image viewers' loaders that the build makes where the
# viewers look for them, which is the system's own folders whatever the
# PREFIX of the rest (Qt does not search /usr/local):
#   the gdk-pixbuf module into gdk-pixbuf's module folder, then
#     gdk-pixbuf-query-loaders --update-cache (eog, Ristretto, GTK programs)
#   the Qt image plug-in into Qt's plug-in folder imageformats/ (Gwenview,
#     Dolphin's thumbnails, Qt programs); Qt needs no registration
# Both find .422 files by the MIME type image/x-yuv422, which
# install-desktop.sh installs. Needs root (sudo is used when there).
#
#   scripts/install-viewers.sh BUILD-DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: install-viewers.sh BUILD-DIR" >&2; exit 2; }
build="$1"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target rawyuv_viewers

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo > /dev/null ||
    { echo "install-viewers.sh: the viewers' folders need root; run make install as root" >&2; exit 1; }
  echo "The viewers' loaders go into the system's folders, which needs root: through sudo"
  as_root=(sudo)
fi
"${as_root[@]}" cmake --install "$build" --component viewers
while read -r framework folder; do
  case "$framework" in
    gdk-pixbuf)
      [ -f "$folder/libpixbufloader-yuv422.so" ] || continue
      "${as_root[@]}" "$(pkg-config --variable gdk_pixbuf_query_loaders gdk-pixbuf-2.0)" --update-cache
      echo "Installed the gdk-pixbuf loader into $folder (loaders.cache updated)" ;;
    qt*)
      [ -f "$folder/libqyuv422.so" ] || continue
      echo "Installed the Qt ${framework#qt} image plug-in into $folder" ;;
  esac
done < "$build/viewers-install-folders.txt"
