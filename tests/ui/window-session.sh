# Helpers for tests that drive the real editor window: sourced, not run.
#
# A virtual X display of its own, a dummy JACK server of its own, the plug-in's
# JACK standalone on them, and functions that look at the screen (screenshots,
# crops, pixel comparisons) and act on it (clicks, keys) in the 960 x 800 design
# space of the editor. Every wait polls a condition against a deadline.
#
# The caller sets `shots` (folder for the PNGs) and `work` (a private temporary
# folder) before calling session_start, and calls session_cleanup on exit; it may
# set `session_bus` to the address of a D-Bus session bus for the standalone.

session_pids=()

# Stops every process the session started, newest first, and removes `work`.
session_cleanup() {
  local i pid
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    pid=${session_pids[i]}
    kill "$pid" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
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

# Display, JACK server at `rate` Hz, and the standalone started in folder `home`
# (also its HOME). Sets DISPLAY, JACK_DEFAULT_SERVER, app_pid and window, and
# puts the window in the top left corner at its default size.
# session_start APP HOME RATE
session_start() {
  local app=$1 home=$2 rate=$3
  start_process xvfb Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp 3> "$work/display"
  wait_for 20 "Xvfb did not start" test -s "$work/display"
  export DISPLAY=":$(head -n 1 "$work/display")"

  # A JACK server under a name nobody else uses; clients never start one of their own.
  # Synchronous, with a long client time-out: on a busy machine a cycle waits for
  # every client to finish instead of dropping its output, so recordings stay
  # whole and in step with the result played.
  export JACK_DEFAULT_SERVER="morvane-road-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  export JACK_NO_START_SERVER=1
  start_process jack jackd --no-realtime --sync --timeout 10000 -n "$JACK_DEFAULT_SERVER" \
    -d dummy -r "$rate" -p 1024
  timeout 30 jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 25 > /dev/null 2>&1 || fail "jackd did not start"

  # The standalone's file dialogs ask the desktop's file chooser over D-Bus when
  # they find it: it gets the bus of `session_bus` when the caller set one, and
  # none otherwise, so that the framework's own X11 dialog opens.
  start_process app env HOME="$home" DBUS_SESSION_BUS_ADDRESS="${session_bus:-unix:path=$work/no-session-bus}" \
    bash -c 'cd "$1" && exec "$2"' app "$home" "$app"
  app_pid=$last_pid
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Morvane Corlinde$' | head -n 1) \
    || fail "the editor window did not appear"
  [ -n "$window" ] || fail "the editor window did not appear"
  xdotool windowmove "$window" 0 0
  wait_for 10 "the window did not move to the corner" window_at_corner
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

# Number of pixels of the saved crop $1 in (or within a tenth of) the colour "r,g,b" $2.
pixels_of_colour() {
  convert "$shots/$1.png" -fuzz 10% -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" \
    -format '%[fx:round(mean*w*h)]' info:
}

# Clicks a design-space point: x y [button].
click() {
  to_screen "$1" "$2"
  xdotool mousemove "$px" "$py" click "${3:-1}"
}

# Captures the design-space region X1 Y1 X2 Y2 until it relates to `than` as
# asked; keeps it as NAME.png (and the whole screen as NAME-full.png on failure).
#   look_until LIMIT NAME changed|same SAVED-CROP X1 Y1 X2 Y2
#   look_until LIMIT NAME like REFERENCE.png X1 Y1 X2 Y2
look_until() {
  local limit=$1 name=$2 how=$3 than=$4
  shift 4
  local deadline=$((SECONDS + limit)) count
  while :; do
    grab "$name" "$@"
    case $how in
      changed) count=$(differing "$than" "$name"); [ "$count" -gt 0 ] && break ;;
      same) count=$(differing "$than" "$name"); [ "$count" -eq 0 ] && break ;;
      like) looks_like "$name" "$than" && break ;;
    esac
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
