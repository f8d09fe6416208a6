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

for tool in Xvfb jackd jack_wait xdotool import convert compare timeout; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done
[ -x "$app" ] || { echo "FAIL: $app is not an executable"; exit 1; }

mkdir -p "$shots"
rm -f "$shots"/*.png
work=$(mktemp -d)
xvfb_pid='' jack_pid='' app_pid=''

cleanup() {
  local pid
  for pid in "$app_pid" "$jack_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  for log in xvfb jack app; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 20 "$work/$log.log"; }
  done
  exit 1
}

# A display of our own: Xvfb picks a free number and tells us through fd 3.
Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# A JACK server of our own with a dummy sound card, under a name nobody else uses.
export JACK_DEFAULT_SERVER="morvane-ui-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jack.log" 2>&1 &
jack_pid=$!
timeout 20 jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 15 > /dev/null 2>&1 || fail "jackd did not start"

"$app" > "$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Morvane Corlinde$' | head -n 1) \
  || fail "the editor window did not appear"
[ -n "$window" ] || fail "the editor window did not appear"

# Window position and size on the screen, into wx, wy, ww, wh.
geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window")"
  wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
}

# Screen position of a point of the 960 x 800 design space, into px, py.
to_screen() {
  px=$(( wx + $1 * ww / 960 ))
  py=$(( wy + $2 * wh / 800 ))
}

snap() { timeout 20 import -window root -quality 10 "$shots/$1.png" || fail "could not capture the screen"; }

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

# A design-space rectangle of a screenshot saved on its own: name shot x1 y1 x2 y2.
crop() {
  local x1 y1 x2 y2
  to_screen "$3" "$4"; x1=$px y1=$py
  to_screen "$5" "$6"; x2=$px y2=$py
  convert "$shots/$2.png" -crop "$((x2 - x1))x$((y2 - y1))+$x1+$y1" +repage "$shots/$1.png"
}

# Number of differing pixels between two images of the same size.
differing() {
  compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 | sed 's/ .*//' || true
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

# Clicks a design-space point: x y [button].
click() {
  to_screen "$1" "$2"
  xdotool mousemove "$px" "$py" click "${3:-1}"
}

# Captures until region ($4..$7) differs from ($3 = changed) or looks exactly like
# ($3 = same) the saved crop $2; saves it as $1.
snap_until() {
  local name=$1 before=$2 want=$3 count
  shift 3
  for _ in $(seq 20); do
    sleep 0.25
    snap "$name-full"
    crop "$name" "$name-full" "$@"
    count=$(differing "$before" "$name")
    if [ "$want" = changed ]; then [ "${count:-0}" -gt 0 ] && return 0
    else [ "${count:-1}" -eq 0 ] && return 0; fi
  done
  if [ "$want" = changed ]; then fail "$name looks the same as $before"
  else fail "$name does not look like $before"; fi
}

# Put the window in the top left corner so that it stays on screen when it grows.
xdotool windowmove "$window" 0 0
for _ in $(seq 40); do geometry; [ "$wx" -eq 0 ] && [ "$wy" -eq 0 ] && break; sleep 0.1; done
[ "$ww" -eq 760 ] && [ "$wh" -eq 634 ] || fail "default window size is ${ww}x$wh, expected 760x634"
snap_layout default
echo "default size ${ww}x$wh: layout colours and header text as expected"

# The preset button steps to the next program: its name in the header row changes.
crop preset-before default 45 104 600 136
click 300 120
snap_until preset-after preset-before changed 45 104 600 136
echo "preset button: the preset name changed"

# A larger window with another aspect ratio: the layout stretches to fill it.
xdotool windowsize "$window" 1100 900
for _ in $(seq 40); do geometry; [ "$ww" -eq 1100 ] && [ "$wh" -eq 900 ] && break; sleep 0.1; done
[ "$ww" -eq 1100 ] && [ "$wh" -eq 900 ] || fail "window did not take the new size (${ww}x$wh)"
snap_layout resized
echo "resized to ${ww}x$wh: layout colours and header text as expected"

# The page tabs swap the knobs under the waveform (clicked in the resized window,
# so the pointer mapping is exercised too).
knobs="45 370 915 600"
crop voices-page resized $knobs
click 763 120
snap_until groups-page voices-page changed $knobs
click 865 120
snap_until tone-page groups-page changed $knobs
[ "$(differing tone-page voices-page)" -gt 0 ] || fail "TONO shows the VOCES knobs"
click 661 120
snap_until voices-again tone-page changed $knobs
[ "$(differing voices-again voices-page)" -eq 0 ] || fail "VOCES does not look as before"
echo "page tabs: VOCES, GRUPOS and TONO each show their own knobs"

# A knob follows a drag upwards; a right-click puts it back to its default.
width_knob="730 490 850 615"
crop width-before voices-again-full $width_knob
to_screen 790 553
xdotool mousemove "$px" "$py" mousedown 1
for rise in 15 30 45 60; do
  to_screen 790 $((553 - rise))
  xdotool mousemove "$px" "$py"
done
xdotool mouseup 1
snap_until width-dragged width-before changed $width_knob
click 790 553 3
snap_until width-reset width-before same $width_knob
echo "knob: a drag moves APERTURA, a right-click restores it"

# The wheel steps a knob.
timing_knob="290 370 410 475"
crop timing-before width-reset-full $timing_knob
click 350 421 5
snap_until timing-wheeled timing-before changed $timing_knob
echo "knob: the wheel moves TIEMPO"

kill -0 "$app_pid" 2> /dev/null || fail "the editor exited during the test"
echo "PASS: screenshots in $shots"
