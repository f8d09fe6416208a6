#!/usr/bin/env bash
# Opens the plug-in's editor in a real host of each format under a virtual X display
# of its own, photographs it and checks that the editor drew itself: its window
# background and main panel colours over most of the window, and text and knobs in
# many colours. LV2: jalv (lilv's reference host) on a dummy JACK server, which
# embeds the editor through suil; there the restored voice of a saved state renders
# again by itself (no GENERAR), and ESCUCHAR must start playback again after it ended
# by itself (the host's port must learn that the plug-in switched play off). CLAP: our CLAP test host,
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

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../ui/window-session.sh
source "$here/../ui/window-session.sh"

# The folder stays after the test, with its screenshots and logs.
session_init "$work"
shots=$work
mkdir -p "$work/home"

need_tools Xvfb xdotool import convert compare timeout
[ "$mode" = lv2 ] && need_tools jackd jack_wait jalv.gtk3

session_display
export HOME="$work/home"

if [ "$mode" = lv2 ]; then
  # jalv sees our bundle and the LV2 core bundles only, and runs on a JACK server of
  # our own with a dummy sound card.
  mkdir -p "$work/lv2"
  ln -s "$(cd "$bundle" && pwd)" "$work/lv2/$(basename "$bundle")"
  export LV2_PATH="$work/lv2:/usr/lib/lv2"
  session_jack 48000 256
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
  start_process host jalv.gtk3 -l "$work/state" "$uri"
else
  start_process host "$editorHost" "$module" "$id" 60
fi
host_pid=$last_pid
session_window "the host's window with the editor"

problems=''
for attempt in $(seq 40); do
  sleep 0.25
  geometry
  snap editor
  convert "$work/editor.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/editor-window.png"
  area=$((ww * wh))
  panel=$(pixels_of_colour editor-window 21,23,34 0%)
  background=$(pixels_of_colour editor-window 13,15,24 0%)
  colours=$(convert "$work/editor-window.png" -format '%k' info:)
  problems=''
  [ "$panel" -gt $((area / 3)) ] || problems+=" main panel colour on $panel of $area pixels;"
  [ "$background" -gt $((area / 100)) ] || problems+=" window background on $background pixels;"
  [ "$colours" -gt 200 ] || problems+=" only $colours colours: no text or knobs drawn;"
  [ -z "$problems" ] && break
done
[ -z "$problems" ] || fail "the editor did not draw itself after $attempt tries:$problems"
kill -0 "$host_pid" 2> /dev/null || fail "the host stopped"
echo "$mode editor open in a ${ww}x$wh window: main panel on $panel pixels, background on $background, $colours colours (screenshot $work/editor.png)"
[ "$mode" = lv2 ] || { echo "PASS: $mode editor"; exit 0; }

# The editor at its default size fills the host's window below the host's menu bar:
# the design space maps onto that part of the window.
wy=$((wy + wh - 634)) ww=760 wh=634
listen="355 200 455 235"
wave="45 300 915 370"
# The colour of the waveform's peaks.
accent="188,173,255"
waveform_drawn() {
  grab wave-now $wave
  [ "$(pixels_of_colour wave-now "$accent")" -gt 1000 ]
}
# A reopened project renders its voice again by itself: no GENERAR.
wait_for 120 "the reopened project was not rendered again: no waveform without GENERAR" waveform_drawn
sleep 1
grab listen-idle $listen
click 405 217 # ESCUCHAR
wait_for 20 "ESCUCHAR did not start playback" region_is now changed listen-idle $listen
grab listen-playing $listen
# The voice lasts some seven seconds; at its end the plug-in switches play off.
wait_for 40 "playback did not end" region_is now same listen-idle $listen
click 405 217 # ESCUCHAR again
wait_for 20 "ESCUCHAR did not start playback again after it ended (the host's port still holds play on)" \
  region_is now same listen-playing $listen
echo "PASS: lv2 editor: the reopened voice renders by itself, plays, and plays again after the end"
