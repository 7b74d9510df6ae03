# What the conversion tool's tests share (sourced): a scratch folder with
# kept GIMP profiles of its own, the host to convert with, small inputs and
# checks of what GIMP wrote.
#
#   . convert_lib.sh HOST TOOL PLUGIN     HOST 2 or 3; exits 77 (skipped)
#                                         when that GIMP or its plug-in is not here
set -euo pipefail
host="$1"
tool="$(realpath -- "$2")"
plugin="$(realpath -m -- "$3")"

# The chroot stays where it is when XDG_CACHE_HOME moves below.
if [ "$host" = 3 ] && [ -z "${RAWYUV_CHROOT:-}" ]; then
  chroot_script="$(dirname -- "${BASH_SOURCE[0]}")/../../scripts/gimp3-chroot.sh"
  RAWYUV_CHROOT="$("$chroot_script" path 2> /dev/null || true)"
  export RAWYUV_CHROOT
fi
if [ ! -x "$plugin" ]; then
  echo "SKIPPED: no GIMP $host plug-in at $plugin"
  exit 77
fi
if [ "$host" = 3 ] && ! command -v gimp-console-3.0 > /dev/null &&
   [ ! -x "${RAWYUV_CHROOT:-/nonexistent}/usr/bin/gimp-console-3.0" ]; then
  echo "SKIPPED: no GIMP 3 here (gimp-console-3.0 or the project's chroot)"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp" "$work/cache"
# Fresh kept profiles for this test, the tool's scratch folder inside it.
export XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp"
unset DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }

convert() { "$tool" --gimp "$host" --plugin "$plugin" "$@"; }

# "WIDTH HEIGHT" of a binary PPM (GIMP puts a comment line into the header).
ppm_size() { head -n 4 "$1" | grep -av '^#' | sed -n 2p; }
# The pixels of a binary PPM, without its header.
ppm_pixels() {
  local size
  size="$(ppm_size "$1")"
  tail -c "$(( ${size% *} * ${size#* } * 3 ))" "$1"
}
same_pixels() { cmp -s <(ppm_pixels "$1") <(ppm_pixels "$2"); }

# A grey picture, the two pixels of each pair alike and every pair another
# grey, so that it survives 4:2:2 exactly (its chroma is 0).
grey_ppm() {  # grey_ppm FILE WIDTH HEIGHT
  local x y v
  {
    printf 'P6\n%d %d\n255\n' "$2" "$3"
    for ((y = 0; y < $3; y++)); do
      for ((x = 0; x < $2; x++)); do
        v=$(( (y * 24 + (x / 2) * 4) % 256 ))
        printf "\\x$(printf %02x $v)\\x$(printf %02x $v)\\x$(printf %02x $v)"
      done
    done
  } > "$1"
}

random_bytes() { head -c "$2" /dev/urandom > "$1"; }  # random_bytes FILE COUNT

# The processes this test's GIMPs left: GIMP and its plug-ins have a
# profile of this test in their environment.
leftovers() {
  grep -lsFz -e "GIMP2_DIRECTORY=$work/" -e "GIMP3_DIRECTORY=$work/" /proc/[0-9]*/environ |
    cut -d/ -f3 | xargs -r ps -o pid=,args= -p || true
}
no_leftovers() {
  local _
  for _ in $(seq 100); do
    [ -n "$(leftovers)" ] || return 0
    sleep 0.1
  done
  fail "processes left behind: $(leftovers)"
}
