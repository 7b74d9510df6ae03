#!/usr/bin/env bash
# The image viewers' loaders in their frameworks' own programs, held
# against the plug-in: over one table of geometries, the pixels that
# gdk-pixbuf gives (gdk_pixbuf_new_from_file, and a GdkPixbufLoader fed in
# pieces as eog feeds it) and that Qt gives (QImageReader on the file, on a
# buffer, on a process's output) equal the plug-in's load in a real GIMP
# byte for byte;
# the size queries answer the guessed size; gdk-pixbuf-thumbnailer makes a
# thumbnail; a size that fits no geometry is refused by every way in, and
# so is a pipe opened as a file.
#
#   viewers_test.sh HOST TOOL PLUGIN [--pixbuf MODULE CLIENT] [--qt PLUGIN CLIENT]
#
# The loaders are found as installed ones would be: a private loaders.cache
# of the system's modules and this one (GDK_PIXBUF_MODULE_FILE), a private
# Qt plug-in folder (QT_PLUGIN_PATH), the MIME type in a private
# XDG_DATA_HOME.
. "$(dirname -- "${BASH_SOURCE[0]}")/../tool/convert_lib.sh"
shift 3
pixbuf_module= pixbuf_client= qt_plugin= qt_client=
while [ $# -gt 0 ]; do
  case "$1" in
    --pixbuf) pixbuf_module=$(realpath -- "$2") pixbuf_client=$(realpath -- "$3"); shift 3 ;;
    --qt) qt_plugin=$(realpath -- "$2") qt_client=$(realpath -- "$3"); shift 3 ;;
    *) echo "viewers_test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
cd "$work"

export XDG_DATA_HOME=$work/data
mkdir -p "$XDG_DATA_HOME/mime/packages"
cp "$here/../../desktop/file-raw-yuv-422.xml" "$XDG_DATA_HOME/mime/packages/"
update-mime-database "$XDG_DATA_HOME/mime"
if [ -n "$pixbuf_module" ]; then
  query=$(pkg-config --variable gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
  "$query" "$(pkg-config --variable gdk_pixbuf_moduledir gdk-pixbuf-2.0)"/*.so "$pixbuf_module" \
    > loaders.cache
  grep -q '"image/x-yuv422"' loaders.cache || fail "gdk-pixbuf-query-loaders did not list the module"
  export GDK_PIXBUF_MODULE_FILE=$work/loaders.cache
fi
if [ -n "$qt_plugin" ]; then
  mkdir -p qt/imageformats
  cp "$qt_plugin" qt/imageformats/
  export QT_PLUGIN_PATH=$work/qt QT_QPA_PLATFORM=offscreen
fi

# name | bytes | geometry as the size guess gives it (width height)
geometries=(
  "known       | 614400    | 640 480"
  "full-hd     | 4147200   | 1920 1080"
  "hires-2x2   | 16588800  | 3840 2160"
  "hires-1x2   | 8087040   | 1872 2160"
  "hires-3x2   | 6220800   | 2880 1080"
  "hires-3x3   | 5529600   | 1920 1440"
  "hires-5x5   | 15360000  | 3200 2400"
  "shape-4x3   | 240000    | 400 300"
  "shape-16x9  | 2880000   | 1600 900"
)
. "$(dirname -- "${BASH_SOURCE[0]}")/../support/seeded_bytes.sh"
names=()
for entry in "${geometries[@]}"; do
  IFS='|' read -r name bytes size <<< "$entry"
  name=$(echo $name)
  seeded_bytes "$name.422" $bytes
  names+=("$name.422")
done
convert --outdir gimp --format ppm -- "${names[@]}" > convert.log 2>&1 ||
  { cat convert.log; fail "GIMP did not load the table's files"; }

check() {  # check NAME WHAT OUT.ppm: OUT holds the plug-in's pixels of NAME
  [ -f "$3" ] || { fail_count=$((fail_count + 1)); echo "FAIL: $1: $2 gave no picture" >&2; return; }
  same_pixels "gimp/$1.ppm" "$3" && [ "$(ppm_size "$3")" = "$(ppm_size "gimp/$1.ppm")" ] ||
    { fail_count=$((fail_count + 1)); echo "FAIL: $1: $2 gave other pixels than the plug-in" >&2; }
}
fail_count=0
for entry in "${geometries[@]}"; do
  IFS='|' read -r name bytes size <<< "$entry"
  name=$(echo $name) size=$(echo $size)
  if [ -n "$pixbuf_module" ]; then
    "$pixbuf_client" file "$name.422" "$name.file.ppm" || true
    check "$name" gdk_pixbuf_new_from_file "$name.file.ppm"
    # eog's pieces, and pieces that cut rows and pairs anywhere.
    "$pixbuf_client" stream "$name.422" "$name.stream.ppm" 65536 || true
    check "$name" "GdkPixbufLoader (64 KiB pieces)" "$name.stream.ppm"
    "$pixbuf_client" stream "$name.422" "$name.odd.ppm" 4099 || true
    check "$name" "GdkPixbufLoader (4099-byte pieces)" "$name.odd.ppm"
    info=$("$pixbuf_client" info "$name.422" 2>&1 || true)
    [ "$info" = "yuv422 $size" ] ||
      { fail_count=$((fail_count + 1)); echo "FAIL: $name: gdk_pixbuf_get_file_info says '$info', not 'yuv422 $size'" >&2; }
  fi
  if [ -n "$qt_plugin" ]; then
    "$qt_client" file "$name.422" "$name.qfile.ppm" || true
    check "$name" "QImageReader (file)" "$name.qfile.ppm"
    "$qt_client" buffer "$name.422" "$name.qbuffer.ppm" || true
    check "$name" "QImageReader (buffer)" "$name.qbuffer.ppm"
    "$qt_client" process "$name.422" "$name.qprocess.ppm" || true
    check "$name" "QImageReader (process)" "$name.qprocess.ppm"
    qsize=$("$qt_client" size "$name.422" 2>&1 || true)
    [ "$qsize" = "$size" ] ||
      { fail_count=$((fail_count + 1)); echo "FAIL: $name: QImageReader::size() says '$qsize', not '$size'" >&2; }
  fi
  rm -f "$name".*.ppm
done
[ "$fail_count" -eq 0 ] || fail "$fail_count check(s) of the table failed"

# gdk-pixbuf's own thumbnailer, through the module.
if [ -n "$pixbuf_module" ]; then
  gdk-pixbuf-thumbnailer -s 128 full-hd.422 thumbnail.png 2> thumbnailer.log ||
    fail "gdk-pixbuf-thumbnailer failed: $(cat thumbnailer.log)"
  thumb=$("$pixbuf_client" info thumbnail.png)
  [ "$thumb" = "png 128 72" ] || fail "gdk-pixbuf-thumbnailer's thumbnail is '$thumb', not a PNG of 128 x 72"
fi

# A size that fits no geometry (one pair more than a known size, and a
# file of a few bytes): an error naming the size, by every way in, never
# a picture.
seeded_bytes fits-none.422 614404
seeded_bytes tiny.422 6
for name in fits-none tiny; do
  if [ -n "$pixbuf_module" ]; then
    for way in file stream; do
      if "$pixbuf_client" $way $name.422 out.ppm 2> err.txt; then
        fail "$name: gdk-pixbuf ($way) gave a picture"
      fi
      grep -q "fits no known geometry" err.txt ||
        fail "$name: gdk-pixbuf ($way) said '$(cat err.txt)', not that the size fits no geometry"
    done
    ! "$pixbuf_client" info $name.422 > /dev/null 2>&1 || fail "$name: gdk_pixbuf_get_file_info gave a size"
  fi
  if [ -n "$qt_plugin" ]; then
    for way in file buffer; do
      if "$qt_client" $way $name.422 out.ppm 2> err.txt; then
        fail "$name: QImageReader ($way) gave a picture"
      fi
    done
    grep -q "fits no known geometry" err.txt || fail "$name: Qt said '$(cat err.txt)', not that the size fits no geometry"
    ! "$qt_client" process $name.422 out.ppm 2> /dev/null || fail "$name: QImageReader (process) gave a picture"
    ! "$qt_client" size $name.422 > /dev/null 2>&1 || fail "$name: QImageReader::size() gave a size"
  fi
done
# A pipe opened as a file: no picture, whatever it brings.
if [ -n "$qt_plugin" ]; then
  if "$qt_client" stdin out.ppm < <(cat full-hd.422) 2> err.txt; then
    fail "QImageReader on a pipe opened as a file gave a picture"
  fi
  grep -q "Not a regular file" err.txt || fail "Qt said '$(cat err.txt)' of a pipe, not that it is no regular file"
fi
echo "viewers: ${#geometries[@]} geometries, the plug-in's pixels through" \
     "${pixbuf_module:+gdk-pixbuf }${qt_plugin:+Qt}"
