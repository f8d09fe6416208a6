#!/usr/bin/env bash
# Opens the plug-in's editor in a real host of each format under a virtual X display
# of its own, photographs it and checks that the editor drew itself: its window
# background and main panel colours over most of the window, and text and knobs in
# many colours. LV2: jalv (lilv's reference host) on a dummy JACK server, which
# embeds the editor through suil; there the editor also generates from a restored
# voice and ESCUCHAR must start playback again after it ended by itself (the host's
# port must learn that the plug-in switched play off). CLAP: our CLAP test host,
# which gives the editor an X11 window of its own as parent and drives it with its
# timer, as Linux CLAP hosts do.
# Usage: editor-test.sh lv2 LV2-BUNDLE LV2-URI WORKDIR DEMO-VOICE-TOOL
#        editor-test.sh clap EDITOR-HOST MODULE.clap CLAP-ID WORKDIR
# Fails (never skips) when a tool is missing; every wait has a time limit.
set -uo pipefail

mode=$1
case "$mode" in
lv2) bundle=$2 uri=$3 work=$4 demoVoice=$5 ;;
clap) editorHost=$2 module=$3 id=$4 work=$5 ;;
*) echo "FAIL: unknown mode $mode"; exit 1 ;;
esac

tools="Xvfb xdotool import convert compare timeout"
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
  # jalv sees our bundle and the LV2 core bundles only, and runs on a JACK server of
  # our own with a dummy sound card.
  mkdir -p "$work/lv2"
  ln -s "$(cd "$bundle" && pwd)" "$work/lv2/$(basename "$bundle")"
  export LV2_PATH="$work/lv2:/usr/lib/lv2"
  export JACK_DEFAULT_SERVER="morvane-editor-$$" JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jack.log" 2>&1 &
  jack_pid=$!
  timeout 20 jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 15 > /dev/null 2>&1 || fail "jackd did not start"
  # A saved state that holds an imported voice, as a project would.
  "$demoVoice" "$work/voz.wav" > /dev/null || fail "could not write the demo voice"
  mkdir -p "$work/state"
  printf '%s\n' "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ." "@prefix pset: <http://lv2plug.in/ns/ext/presets#> ." \
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> ." \
    "<state.ttl> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:seeAlso <state.ttl> ." > "$work/state/manifest.ttl"
  printf '%s\n' "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ." "@prefix pset: <http://lv2plug.in/ns/ext/presets#> ." \
    "@prefix state: <http://lv2plug.in/ns/ext/state#> ." \
    "<> a pset:Preset ; lv2:appliesTo <$uri> ; state:state [ <$uri#source> <file://$work/voz.wav> ] ." \
    > "$work/state/state.ttl"
  jalv.gtk3 -l "$work/state" "$uri" > "$work/host.log" 2>&1 &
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
echo "$mode editor open in a ${WIDTH}x$HEIGHT window: main panel on $panel pixels, background on $background, $colours colours (screenshot $work/editor.png)"
[ "$mode" = lv2 ] || { echo "PASS: $mode editor"; exit 0; }

# The editor at its default size fills the host's window below the host's menu bar.
uiX=$X uiY=$((Y + HEIGHT - 634))
# A rectangle of the 960 x 800 design space, as -crop geometry of a screenshot.
region() { # x1 y1 x2 y2
  local x1=$((uiX + $1 * 760 / 960)) y1=$((uiY + $2 * 634 / 800)) x2=$((uiX + $3 * 760 / 960)) y2=$((uiY + $4 * 634 / 800))
  echo "$((x2 - x1))x$((y2 - y1))+$x1+$y1"
}
click() { # design x y
  xdotool mousemove $((uiX + $1 * 760 / 960)) $((uiY + $2 * 634 / 800)) click 1
}
capture() { # name region
  timeout 20 import -window root "$work/screen.png" || fail "could not capture the screen"
  convert "$work/screen.png" -crop "$2" +repage "$work/$1.png"
}
differing() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | sed 's/ .*//' || true; }
# Waits (up to $3 tries of 0.25 s) until region $2 looks like ($4 = same) or unlike
# ($4 = changed) the saved picture $1.
wait_region() { # picture region tries same|changed
  local count
  for _ in $(seq "$3"); do
    sleep 0.25
    capture now "$2"
    count=$(differing "$1" now)
    if [ "$4" = changed ]; then [ "${count:-0}" -gt 0 ] && return 0
    else [ "${count:-1}" -eq 0 ] && return 0; fi
  done
  return 1
}

listen=$(region 355 200 455 235)
wave=$(region 45 300 915 370)
capture listen-idle "$listen"
capture wave-empty "$wave"
click 275 217 # GENERAR
wait_region wave-empty "$wave" 240 changed || fail "no result: the waveform never appeared"
sleep 1
capture listen-idle "$listen"
click 405 217 # ESCUCHAR
wait_region listen-idle "$listen" 40 changed || fail "ESCUCHAR did not start playback"
capture listen-playing "$listen"
# The voice lasts some seven seconds; at its end the plug-in switches play off.
wait_region listen-idle "$listen" 80 same || fail "playback did not end"
click 405 217 # ESCUCHAR again
wait_region listen-playing "$listen" 40 same \
  || fail "ESCUCHAR did not start playback again after it ended (the host's port still holds play on)"
echo "PASS: lv2 editor generates, plays, and plays again after the end"
