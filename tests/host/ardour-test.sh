#!/usr/bin/env bash
# Runs the plug-in inside Ardour 7: its VST3 scanner, and its headless Lua session host
# on the dummy audio engine, with the VST3 bundle or the LV2 bundle.
# Usage: ardour-test.sh scanner|session|program-change VST3-BUNDLE WORKDIR
#        ardour-test.sh lv2-session|lv2-program-change LV2-BUNDLE WORKDIR LV2-URI
#
# MORVANE_SKIP_ARDOUR=1 skips these tests; ctest then reports them as skipped (exit 77)
# and the reason is printed. Without the switch a missing Ardour is a failure.
set -uo pipefail

mode=$1
bundle=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
skipCode=77

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "${MORVANE_SKIP_ARDOUR:-0}" = "1" ]; then
  echo "SKIPPED: MORVANE_SKIP_ARDOUR=1 is set, so the Ardour host test '$mode' did not run." >&2
  exit $skipCode
fi

ardourLib=/usr/lib/ardour7
scanner=$ardourLib/ardour-vst3-scanner
[ -x "$scanner" ] || fail "Ardour 7 is not installed ($scanner is missing); install the package ardour or set MORVANE_SKIP_ARDOUR=1"
command -v ardour7-lua > /dev/null || fail "ardour7-lua is missing; install the package ardour or set MORVANE_SKIP_ARDOUR=1"
case "$mode" in
lv2-*) [ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle (build it first)" ;;
*) [ -f "$bundle/Contents/x86_64-linux/MorvaneCorlinde.so" ] || fail "no plug-in bundle at $bundle (build it first)" ;;
esac

# Everything Ardour writes (plug-in cache, settings, user presets) stays in the build folder.
rm -rf "$work"
mkdir -p "$work/cache" "$work/home/.config"
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/home/.config" HOME="$work/home"
export VST3_PATH
VST3_PATH=$(dirname "$bundle")
export MORVANE_HOST_TESTS="$here"
# LV2 hosts look only here: our bundle, and the system's LV2 core bundles (the plug-in
# classes). Nothing the user installed in ~/.lv2 can stand in for the built bundle.
mkdir -p "$work/lv2"
ln -s "$(cd "$bundle" && pwd)" "$work/lv2/$(basename "$bundle")"
export LV2_PATH="$work/lv2:/usr/lib/lv2"

scan() {
  LD_LIBRARY_PATH=$ardourLib timeout 120 "$scanner" -f "$bundle" > "$work/scan.log" 2>&1
  local status=$?
  cat "$work/scan.log"
  [ $status -eq 0 ] || fail "the VST3 scanner exited with status $status"
}

# Runs one Lua script in the session host; a script that does not return in time hangs.
session_host() { # script, time limit in seconds
  local script=$1 limit=$2
  timeout --kill-after=10 "$limit" ardour7-lua "$here/$script" > "$work/$script.log" 2>&1
  local status=$?
  cat "$work/$script.log"
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    fail "$script did not finish within $limit s: the host hangs"
  fi
  [ $status -eq 0 ] || fail "$script failed (status $status)"
}

# One attribute of the scanner's cache entry.
attribute() {
  grep -o "<VST3Info .*" "$cacheFile" | grep -o "[[:space:]]$1=\"[^\"]*\"" | head -n 1 | sed 's/^[^"]*"//; s/"$//'
}

case "$mode" in
scanner)
  scan
  cacheFile=$(find "$work/cache" -name '*.v3i' | head -n 1)
  [ -n "$cacheFile" ] || fail "the scanner wrote no .v3i file under $work/cache"
  cat "$cacheFile"
  echo
  [ "$(grep -c '<VST3Info ' "$cacheFile")" -eq 1 ] || fail "the bundle must hold exactly one plug-in class"
  failed=0
  expect() { # attribute, expected value
    local actual
    actual=$(attribute "$1")
    if [ "$actual" != "$2" ]; then
      echo "FAIL: $1 is '$actual', expected '$2'" >&2
      failed=1
    fi
  }
  expect name "Morvane Corlinde"
  expect vendor "Morvane"
  expect category "Fx|Pitch Shift"
  expect version "0.2.2"
  expect n_inputs 2
  expect n_outputs 2
  expect n_aux_inputs 0
  expect n_aux_outputs 0
  expect n_midi_inputs 0
  expect n_midi_outputs 0
  # The class id: the framework's tag "DPF ", "clas", the unique id Mvc1, then a last word.
  uid=$(attribute uid)
  case "$uid" in
  2046504473616C633163764D*) ;;
  *) echo "FAIL: class id $uid does not carry the framework tag and the unique id Mvc1" >&2; failed=1 ;;
  esac
  echo "class id $uid, last word ${uid:24:8}"
  [ $failed -eq 0 ] || exit 1
  echo "PASS: scanner"
  ;;
session)
  scan
  export MORVANE_SESSION_DIR="$work/session" MORVANE_SESSION_NAME=morvane-host
  session_host session-create.lua 120
  session_host session-reload.lua 120
  session_host session-hostile.lua 300
  ;;
program-change)
  scan
  export MORVANE_SESSION_DIR="$work/session" MORVANE_SESSION_NAME=morvane-programs
  session_host program-change.lua 120
  ;;
lv2-session)
  export MORVANE_PLUGIN_FORMAT=LV2 MORVANE_LV2_URI="$4"
  export MORVANE_SESSION_DIR="$work/session" MORVANE_SESSION_NAME=morvane-lv2
  session_host session-create.lua 120
  session_host lv2-session-reload.lua 120
  ;;
lv2-program-change)
  export MORVANE_PLUGIN_FORMAT=LV2 MORVANE_LV2_URI="$4"
  export MORVANE_SESSION_DIR="$work/session" MORVANE_SESSION_NAME=morvane-lv2-programs
  session_host program-change.lua 120
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
