#!/usr/bin/env bash
# Opens the plug-in's editor in a real host of each format under a virtual X display
# of its own, photographs it and checks that the editor drew itself: its window
# background and main panel colours over most of the window, and text and knobs in
# many colours. LV2: jalv (lilv's reference host) on a dummy JACK server, which
# embeds the editor through suil. CLAP: our CLAP test host, which gives the editor
# an X11 window of its own as parent and drives it with its timer, as Linux CLAP
# hosts do.
# Usage: editor-test.sh lv2 LV2-BUNDLE LV2-URI WORKDIR
#        editor-test.sh clap EDITOR-HOST MODULE.clap CLAP-ID WORKDIR
# Fails (never skips) when a tool is missing; every wait has a time limit.
set -uo pipefail

mode=$1
case "$mode" in
lv2) bundle=$2 uri=$3 work=$4 ;;
clap) editorHost=$2 module=$3 id=$4 work=$5 ;;
*) echo "FAIL: unknown mode $mode"; exit 1 ;;
esac

tools="Xvfb xdotool import convert timeout"
[ "$mode" = lv2 ] && tools+=" jackd jack_wait jalv.gtk3"
for tool in $tools; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/home"
xvfb_pid='' jack_pid='' host_pid=''

cleanup() {
  local pid
  for pid in "$host_pid" "$jack_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  for log in xvfb jack host; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 20 "$work/$log.log"; }
  done
  exit 1
}

# A display of our own: Xvfb picks a free number and tells us through fd 3.
Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")" HOME="$work/home"

if [ "$mode" = lv2 ]; then
  # jalv sees our bundle and the LV2 specifications only, and runs on a JACK server of
  # our own with a dummy sound card.
  mkdir -p "$work/lv2"
  ln -s "$(cd "$bundle" && pwd)" "$work/lv2/$(basename "$bundle")"
  export LV2_PATH="$work/lv2:/usr/lib/lv2"
  export JACK_DEFAULT_SERVER="morvane-editor-$$" JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jack.log" 2>&1 &
  jack_pid=$!
  timeout 20 jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 15 > /dev/null 2>&1 || fail "jackd did not start"
  jalv.gtk3 "$uri" > "$work/host.log" 2>&1 &
  host_pid=$!
else
  "$editorHost" "$module" "$id" 60 > "$work/host.log" 2>&1 &
  host_pid=$!
fi

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Morvane Corlinde$' | head -n 1) \
  || fail "the host's window with the editor did not appear"
[ -n "$window" ] || fail "the host's window with the editor did not appear"

# Pixels of colour r,g,b in the window's part of a screenshot.
count() { # shot colour
  convert "$work/$1-window.png" -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" \
    -format '%[fx:round(mean*w*h)]' info:
}

problems=''
for attempt in $(seq 40); do
  sleep 0.25
  eval "$(xdotool getwindowgeometry --shell "$window")"
  timeout 20 import -window root "$work/editor.png" || fail "could not capture the screen"
  convert "$work/editor.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/editor-window.png"
  area=$((WIDTH * HEIGHT))
  panel=$(count editor 21,23,34)
  background=$(count editor 13,15,24)
  colours=$(convert "$work/editor-window.png" -format '%k' info:)
  problems=''
  [ "$panel" -gt $((area / 3)) ] || problems+=" main panel colour on $panel of $area pixels;"
  [ "$background" -gt $((area / 100)) ] || problems+=" window background on $background pixels;"
  [ "$colours" -gt 200 ] || problems+=" only $colours colours: no text or knobs drawn;"
  [ -z "$problems" ] && break
done
[ -z "$problems" ] || fail "the editor did not draw itself after $attempt tries:$problems"
kill -0 "$host_pid" 2> /dev/null || fail "the host stopped"
echo "PASS: $mode editor open in a ${WIDTH}x$HEIGHT window: main panel on $panel pixels, background on $background, $colours colours (screenshot $work/editor.png)"
