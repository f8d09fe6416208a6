#!/usr/bin/env bash
# Opens the real editor window (the plug-in's JACK standalone, on a dummy JACK
# server, under its own virtual X display), photographs it, and checks what a
# user would see at known places of the layout: the window background, the
# main panel, the lit preset button, the progress track and the header texts,
# at the default size and after a resize. Then it clicks the preset button and
# the three page tabs and checks that the preset name and the knob area change,
# drags a knob, resets it with a right-click and turns another with the wheel.
#
# Usage: screenshot-test.sh <standalone executable> <folder for the PNGs>
# Fails (never skips) when a tool is missing; every wait has a time limit.
set -euo pipefail

app=${1:?standalone executable}
shots=${2:?folder for the screenshots}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=window-session.sh
source "$here/window-session.sh"

session_init

need_tools Xvfb jackd jack_wait xdotool import convert compare timeout
[ -x "$app" ] || fail "$app is not an executable"

mkdir -p "$shots" "$work/home"
rm -f "$shots"/*.png

# "r,g,b" of design-space points of a screenshot, one line each: shot x1 y1 x2 y2 ...
pixels() {
  local shot=$1 format=''
  shift
  while [ $# -gt 0 ]; do
    to_screen "$1" "$2"
    shift 2
    format+="%[fx:round(255*p{$px,$py}.r)],%[fx:round(255*p{$px,$py}.g)],%[fx:round(255*p{$px,$py}.b)]\n"
  done
  convert "$shots/$shot.png" -format "$format" info:
}

# Known colours of the layout: name, design x, design y, r,g,b.
layout_points=(
  window-background 8 400 13,15,24
  window-background 950 790 13,15,24
  main-panel 30 400 21,23,34
  main-panel 930 600 21,23,34
  preset-button 60 110 64,55,88
  preset-button 590 130 64,55,88
  progress-track 400 650 40,42,58
  progress-track 650 650 40,42,58
  waveform-panel 600 285 15,17,26
)

# Every colour check of the layout on one screenshot; prints what failed.
check_layout() {
  local shot=$1 problems='' coords=() got i=0 colours
  for ((i = 0; i < ${#layout_points[@]}; i += 4)); do
    coords+=("${layout_points[i+1]}" "${layout_points[i+2]}")
  done
  mapfile -t got < <(pixels "$shot" "${coords[@]}")
  for ((i = 0; i < ${#layout_points[@]}; i += 4)); do
    local want=${layout_points[i+3]} seen=${got[i/4]:-none}
    [ "$seen" = "$want" ] \
      || problems+=" ${layout_points[i]} at (${layout_points[i+1]},${layout_points[i+2]}) is ($seen), expected ($want);"
  done
  crop "$shot-header" "$shot" 100 30 930 90
  colours=$(convert "$shots/$shot-header.png" -format '%k' info:)
  [ "$colours" -gt 20 ] || problems+=" the header holds only $colours colours: no text drawn;"
  printf '%s' "$problems"
}

# Captures until the layout checks pass (the first frames may still be on their way).
snap_layout() {
  local shot=$1 problems=''
  for _ in $(seq 20); do
    snap "$shot"
    problems=$(check_layout "$shot")
    [ -z "$problems" ] && return 0
    sleep 0.5
  done
  fail "$shot:$problems"
}

# The window in the top left corner, so that it stays on screen when it grows.
session_start "$app" "$work/home" 48000 256
geometry
[ "$ww" -eq 760 ] && [ "$wh" -eq 634 ] || fail "default window size is ${ww}x$wh, expected 760x634"
snap_layout default
echo "default size ${ww}x$wh: layout colours and header text as expected"

# The preset button steps to the next program: its name in the header row changes.
crop preset-before default 45 104 600 136
click 300 120
look_until 20 preset-after changed preset-before 45 104 600 136
echo "preset button: the preset name changed"

# A larger window with another aspect ratio: the layout stretches to fill it.
window_sized() { geometry; [ "$ww" -eq "$1" ] && [ "$wh" -eq "$2" ]; }
xdotool windowsize "$window" 1100 900
wait_for 10 "window did not take the new size 1100x900" window_sized 1100 900
snap_layout resized
echo "resized to ${ww}x$wh: layout colours and header text as expected"

# The page tabs swap the knobs under the waveform (clicked in the resized window,
# so the pointer mapping is exercised too).
knobs="45 370 915 600"
crop voices-page resized $knobs
click 763 120
look_until 20 groups-page changed voices-page $knobs
click 865 120
look_until 20 tone-page changed groups-page $knobs
[ "$(differing tone-page voices-page)" -gt 0 ] || fail "TONO shows the VOCES knobs"
click 661 120
look_until 20 voices-again changed tone-page $knobs
[ "$(differing voices-again voices-page)" -eq 0 ] || fail "VOCES does not look as before"
echo "page tabs: VOCES, GRUPOS and TONO each show their own knobs"

# A knob follows a drag upwards; a right-click puts it back to its default.
width_knob="730 490 850 615"
grab width-before $width_knob
to_screen 790 553
xdotool mousemove "$px" "$py" mousedown 1
for rise in 15 30 45 60; do
  to_screen 790 $((553 - rise))
  xdotool mousemove "$px" "$py"
done
xdotool mouseup 1
look_until 20 width-dragged changed width-before $width_knob
click 790 553 3
look_until 20 width-reset same width-before $width_knob
echo "knob: a drag moves APERTURA, a right-click restores it"

# The wheel steps a knob.
timing_knob="290 370 410 475"
grab timing-before $timing_knob
click 350 421 5
look_until 20 timing-wheeled changed timing-before $timing_knob
echo "knob: the wheel moves TIEMPO"

kill -0 "$app_pid" 2> /dev/null || fail "the editor exited during the test"
echo "PASS: screenshots in $shots"
