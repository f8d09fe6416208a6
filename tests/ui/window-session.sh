# Helpers for scripts that drive a real editor window: sourced, not run.
#
# A virtual X display of their own, a dummy JACK server of their own, the
# plug-in's JACK standalone (or a host holding the editor) on them, and functions
# that look at the screen (screenshots, crops, pixel comparisons) and act on it
# (clicks, keys) in the 960 x 800 design space of the editor. Every wait polls a
# condition against a deadline.
#
# The caller calls session_init first, sets `shots` (folder for the PNGs) before
# the first picture, and then starts what it needs: session_start for the
# standalone on a display and a JACK server of its own, or the pieces
# (session_display, session_jack, session_app or start_process, session_window).
# It may set `session_bus` to the address of a D-Bus session bus for the
# standalone.

session_pids=()
session_keep_work=''

# Sets `work`, the session's folder for logs and scratch files: a new private
# temporary folder, removed on exit, or FOLDER made afresh and kept. Everything
# the session starts is stopped on exit. session_init [FOLDER]
session_init() {
  if [ $# -gt 0 ]; then
    work=$1
    session_keep_work=yes
    rm -rf -- "$work"
    mkdir -p "$work"
  else
    work=$(mktemp -d)
  fi
  trap session_cleanup EXIT
  trap 'exit 1' INT TERM
}

# Stops every process the session started, newest first, and removes `work`
# unless the caller named it.
session_cleanup() {
  local i pid
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    pid=${session_pids[i]}
    kill "$pid" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  [ -n "$session_keep_work" ] || rm -rf "$work"
}

fail() {
  echo "FAIL: $*"
  local log
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }
  done
  exit 1
}

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || fail "$tool is not installed (scripts/setup installs it)"
  done
}

# Runs "$@" until it succeeds; fails the test with `what` after `limit` seconds.
# wait_for LIMIT WHAT COMMAND...
wait_for() {
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what (waited ${limit} s)"
    sleep 0.2
  done
}

# Starts a background process with its output in $work/NAME.log and records its
# pid in `last_pid` (the caller's shell owns it). start_process NAME COMMAND...
start_process() {
  local name=$1
  shift
  "$@" > "$work/$name.log" 2>&1 &
  last_pid=$!
  session_pids+=("$last_pid")
}

# A display of our own: Xvfb picks a free number and tells it through fd 3.
# Sets DISPLAY.
session_display() {
  start_process xvfb Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp 3> "$work/display"
  wait_for 20 "Xvfb did not start" test -s "$work/display"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# A JACK server with a dummy sound card at RATE Hz in cycles of PERIOD frames,
# under a name nobody else uses; clients never start one of their own.
# Synchronous, with a long client time-out: on a busy machine a cycle waits for
# every client to finish instead of dropping its output, so recordings stay
# whole and in step with the result played. session_jack RATE PERIOD
session_jack() {
  export JACK_DEFAULT_SERVER="morvane-window-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  export JACK_NO_START_SERVER=1
  start_process jack jackd --no-realtime --sync --timeout 10000 -n "$JACK_DEFAULT_SERVER" \
    -d dummy -r "$1" -p "$2"
  timeout 30 jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 25 > /dev/null 2>&1 || fail "jackd did not start"
}

# The plug-in's JACK standalone APP started in folder HOME (also its HOME), with
# each NAME=VALUE given added to its environment; sets app_pid. Its file dialogs
# ask the desktop's file chooser over D-Bus when they find it: it gets the bus of
# `session_bus` when the caller set one, and none otherwise, so that the
# framework's own X11 dialog opens. session_app APP HOME [NAME=VALUE...]
session_app() {
  local app home=$2
  app=$(realpath "$1")
  shift 2
  start_process app env HOME="$home" DBUS_SESSION_BUS_ADDRESS="${session_bus:-unix:path=$work/no-session-bus}" "$@" \
    bash -c 'cd "$1" && exec "$2"' app "$home" "$app"
  app_pid=$last_pid
}

# Waits for the visible window titled like the editor (the standalone's, or the
# host's that holds the editor); sets `window`. WHAT names it in the failure.
# session_window WHAT
session_window() {
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Morvane Corlinde$' | head -n 1) \
    || fail "$1 did not appear"
  [ -n "$window" ] || fail "$1 did not appear"
}

# Puts the window in the top left corner, so that it stays on screen when it grows.
session_window_to_corner() {
  xdotool windowmove "$window" 0 0
  wait_for 10 "the window did not move to the corner" window_at_corner
}

# Display, JACK server at RATE Hz (cycles of PERIOD frames, 1024 unless given),
# and the standalone started in folder HOME (also its HOME). Sets DISPLAY,
# JACK_DEFAULT_SERVER, app_pid and window, and puts the window in the top left
# corner at its default size. session_start APP HOME RATE [PERIOD]
session_start() {
  session_display
  session_jack "$3" "${4:-1024}"
  session_app "$1" "$2"
  session_window "the editor window"
  session_window_to_corner
}

window_at_corner() {
  geometry
  [ "$wx" -eq 0 ] && [ "$wy" -eq 0 ]
}

# Window position and size on the screen, into wx, wy, ww, wh.
geometry() {
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
}

# Screen position of a point of the 960 x 800 design space, into px, py.
to_screen() {
  px=$((wx + $1 * ww / 960))
  py=$((wy + $2 * wh / 800))
}

# Design-space x of screen column $1 (what the editor computes from the pointer).
design_x() {
  awk -v p="$1" -v x="$wx" -v w="$ww" 'BEGIN { printf "%.6f", (p - x) * 960 / w }'
}

snap() { timeout 30 import -window root -quality 10 "$shots/$1.png" 2> /dev/null || fail "could not capture the screen"; }

# Only a design-space rectangle of the screen: grab NAME X1 Y1 X2 Y2.
grab() {
  local name=$1 x1 y1 x2 y2
  to_screen "$2" "$3"; x1=$px y1=$py
  to_screen "$4" "$5"; x2=$px y2=$py
  timeout 30 import -window root -crop "$((x2 - x1))x$((y2 - y1))+$x1+$y1" +repage -quality 10 \
    "$shots/$name.png" 2> /dev/null || fail "could not capture the screen"
}

# A design-space rectangle of a screenshot saved on its own: crop NAME SHOT X1 Y1 X2 Y2.
crop() {
  local x1 y1 x2 y2
  to_screen "$3" "$4"; x1=$px y1=$py
  to_screen "$5" "$6"; x2=$px y2=$py
  convert "$shots/$2.png" -crop "$((x2 - x1))x$((y2 - y1))+$x1+$y1" +repage "$shots/$1.png"
}

# Number of pixels that differ between two images (PATHS); images of different
# sizes count as wholly different.
differing_files() {
  local count
  count=$(compare -metric AE "$1" "$2" null: 2>&1 | sed 's/ .*//') || true
  [[ "$count" =~ ^[0-9]+$ ]] && echo "$count" || echo 999999999
}

differing() { differing_files "$shots/$1.png" "$shots/$2.png"; }

# Whether the saved crop $1 shows the same thing as the reference picture $2 (a
# path): at most one pixel in 400 differs by more than a fifth of full scale, so
# that a changed word or digit fails but edge smoothing does not.
looks_like() {
  local count total
  count=$(compare -metric AE -fuzz 20% "$shots/$1.png" "$2" null: 2>&1 | sed 's/ .*//') || true
  [[ "$count" =~ ^[0-9]+$ ]] || return 1
  total=$(convert "$2" -format '%[fx:w*h]' info:)
  [ "$((count * 400))" -le "$total" ]
}

# Number of pixels of the saved picture $1 in the colour "r,g,b" $2, or within
# the fuzz $3 of it (a tenth of full scale unless given; 0% for the exact colour).
pixels_of_colour() {
  convert "$shots/$1.png" -fuzz "${3:-10%}" -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" \
    -format '%[fx:round(mean*w*h)]' info:
}

# Clicks a design-space point: x y [button].
click() {
  to_screen "$1" "$2"
  xdotool mousemove "$px" "$py" click "${3:-1}"
}

# Captures the design-space region X1 Y1 X2 Y2 as NAME.png once; true when it
# relates to `than` as asked.
#   region_is NAME changed|same SAVED-CROP X1 Y1 X2 Y2
#   region_is NAME like REFERENCE.png X1 Y1 X2 Y2
region_is() {
  local name=$1 how=$2 than=$3
  shift 3
  grab "$name" "$@"
  case $how in
    changed) [ "$(differing "$than" "$name")" -gt 0 ] ;;
    same) [ "$(differing "$than" "$name")" -eq 0 ] ;;
    like) looks_like "$name" "$than" ;;
  esac
}

# Captures the region until it relates to `than` as asked; keeps it as NAME.png
# (and the whole screen as NAME-full.png on failure).
#   look_until LIMIT NAME changed|same SAVED-CROP X1 Y1 X2 Y2
#   look_until LIMIT NAME like REFERENCE.png X1 Y1 X2 Y2
look_until() {
  local limit=$1 name=$2 how=$3 than=$4
  shift 4
  local deadline=$((SECONDS + limit))
  until region_is "$name" "$how" "$than" "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      snap "$name-full"
      case $how in
        changed) fail "$name still looks like $than after $limit s" ;;
        same) fail "$name does not look like $than again after $limit s" ;;
        like) fail "$name does not show what $(basename "$than") shows after $limit s" ;;
      esac
    fi
    sleep 0.2
  done
}

# Ids of the visible windows named like the editor other than the editor itself:
# the framework's file dialog takes the editor's title.
other_windows() {
  xdotool search --onlyvisible --name '^Morvane Corlinde$' 2> /dev/null | grep -vx "$window" || true
}

dialog_open() { [ -n "$(other_windows)" ]; }
no_dialog_open() { [ -z "$(other_windows)" ]; }

# Whether folder $1 holds the six stems and the guide, none of them empty.
stems_written() {
  local file
  for file in 00-Ensamble.wav 01-Original.wav 02-Graves.wav 03-Medias.wav 04-Agudas.wav 05-Ambiente.wav LEEME.txt; do
    [ -s "$1/$file" ] || return 1
  done
}
