# The checks of a plug-in installed by `make install` into a GIMP profile
# that GIMP had never made, sourced by install_test.sh and
# install_host_test.sh. Each failure is counted in `failures` and said
# with fail().

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# check_plugin_in PROFILE: the plug-in and its help page where GIMP reads them.
check_plugin_in() {
  [ -x "$1/plug-ins/file-raw-yuv-422/file-raw-yuv-422" ] ||
    fail "no plug-in in $1/plug-ins/file-raw-yuv-422/"
  [ -f "$1/plug-ins/file-raw-yuv-422/file-raw-yuv-422-help/en/index.html" ] ||
    fail "no help page beside the plug-in installed in $1"
}

# check_gimp_start PROFILE LOG COMMAND...: GIMP's start after the install
# (COMMAND, its console printed to LOG) finds the profile set up as by its
# own first start, registers the plug-in and saves its data at the quit.
check_gimp_start() {
  local profile=$1 log=$2 folder
  shift 2
  "$@" < /dev/null > "$log" 2>&1 || fail "GIMP's start after the install failed (log: $log)"
  for folder in brushes gradients palettes patterns scripts tool-presets; do
    [ -d "$profile/$folder" ] || fail "$profile has no $folder folder: GIMP did not set it up"
  done
  if grep -q "Failed to save data" "$log"; then
    fail "GIMP could not save its data at the quit: $(grep -m1 'Failed to save data' "$log")"
  fi
  grep -qs 'file-raw-yuv-422-load' "$profile/pluginrc" ||
    fail "GIMP did not register the plug-in installed in $profile (not in its pluginrc)"
}
