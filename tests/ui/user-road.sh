#!/usr/bin/env bash
# The user's whole road through the real editor window, in one go, with the
# sound captured: the plug-in's JACK standalone on its own virtual display and
# dummy JACK server, driven only with pointer and keyboard events (xdotool) and
# judged only by what a user could see (screenshots) or hear (the standalone's
# outputs recorded with jack_rec) and the files on disk.
#
#   1. IMPORTAR WAV opens the framework's file dialog; the keyboard walks it to a
#      voice in a folder whose path holds a blank and an "ñ". The source line
#      shows the file's name and the status line the import.
#   2. GENERAR (with the "12 - Catedral" preset and the output at -6 dB): the
#      progress bar moves, "Audio listo." appears, the waveform is drawn.
#   3. ESCUCHAR while a sine feeds the input: the recording is the mix, not the
#      sine. COMPARAR ORIGINAL: the recording is the imported voice. SIN
#      AMBIENTE: the recording is the mix without its room. A click at 75 % of
#      the waveform: playback starts there.
#   4. EXPORTAR WAV and EXPORTAR PISTAS through their save dialogs: the keyboard
#      opens the voice's folder and types a new name; the mix and the stems folder
#      appear there and "Exportacion completada." is shown. EXPORTAR WAV
#      confirmed at once saves the proposed name in the start folder; a name that
#      exists is replaced only after the dialog has asked and been confirmed
#      again. What was heard in step 3 is compared with the exported files.
#   5. A text file named ".wav" is imported: GENERAR shows the reader's error on
#      the status line; importing the voice again makes a result that plays.
#
# The JACK server runs at the voice's own 44.1 kHz, so the result is played
# without resampling and the recording lines up sample for sample with the files.
# Screenshots, recordings and files of every step stay in the output folder.
#
# Usage: user-road.sh <standalone> <morvane-demo-voice> <road-compare> <output folder>
# Fails (never skips) when a tool is missing; every wait has a time limit.
set -euo pipefail

app=${1:?standalone executable}
demo_voice=${2:?morvane-demo-voice}
road_compare=${3:?road-compare}
out=${4:?output folder}

here=$(cd "$(dirname "$0")" && pwd)
references=$here/road-references
# shellcheck source=window-session.sh
source "$here/window-session.sh"

session_init

need_tools Xvfb jackd jack_wait jack_lsp jack_connect jack_disconnect jack_rec jack_simple_client \
  xdotool import convert compare timeout awk stat
for exe in "$app" "$demo_voice" "$road_compare"; do
  [ -x "$exe" ] || fail "$exe is not an executable"
done

shots=$out/screenshots
audio=$out/audio
home=$out/home
rm -rf -- "$shots" "$audio" "$home"
mkdir -p "$shots" "$audio"

folder="$home/voz de la niña"
voice="$folder/frase ñ.wav"
text_file="$folder/nota.wav"
mkdir -p "$folder"
"$demo_voice" "$voice" || fail "morvane-demo-voice could not write the test voice"
for _ in $(seq 20); do echo "Esto es una nota de texto, no una grabacion."; done > "$text_file"

begun=$SECONDS
step_begun=$SECONDS
# Ends a step: a screenshot of the whole screen for the record, and a line.
step_done() {
  snap "step-$1"
  echo "step $1: $2 ($((SECONDS - step_begun)) s)"
  step_begun=$SECONDS
}

# Places in the design space.
import_button="122 218"
generate_button="276 218"
play_button="407 218"
start_button="517 218"
export_mix_button="647 218"
export_stems_button="821 218"
preset_button="322 120"
compare_button="315 730"
no_room_button="550 730"
output_knob="825 690"
play_region="352 202 462 234"
source_region="40 243 520 259"
status_region="40 616 660 634"
progress_region="40 644 665 656"
wave_region="45 272 912 341"
preset_region="45 104 600 136"
output_region="780 645 870 745"
compare_region="195 714 435 746"
no_room_region="445 714 655 746"

# The colour of the waveform's peaks.
accent="188,173,255"

port_in_1="Morvane Corlinde:audio_in_1"
port_in_2="Morvane Corlinde:audio_in_2"
port_out_1="Morvane Corlinde:audio_out_1"
port_out_2="Morvane Corlinde:audio_out_2"

# Forgets a process that has been waited for, so that cleanup leaves its pid alone.
forget_pid() {
  local keep=() pid
  for pid in "${session_pids[@]}"; do [ "$pid" = "$1" ] || keep+=("$pid"); done
  session_pids=("${keep[@]}")
}

port_exists() { jack_lsp 2> /dev/null | grep -qxF "$1"; }
connected() { jack_lsp -c "$1" 2> /dev/null | grep -qxF "   $2"; }
not_connected() { ! connected "$1" "$2"; }
not_running() { ! kill -0 "$1" 2> /dev/null; }

# Records the standalone's outputs for SECONDS into $audio/NAME.wav; returns once
# the recorder listens to both ports. Its buffer holds the whole recording, so a
# busy machine that delays its writing thread loses nothing.
# record_start NAME SECONDS
record_start() {
  start_process "rec-$1" jack_rec -f "$audio/$1.wav" -d "$2" -b 24 -B 524288 "$port_out_1" "$port_out_2"
  recorder=$last_pid
  recording=$1
  wait_for 20 "jack_rec did not connect to the plug-in's outputs" connected jackrec:input2 "$port_out_2"
}

record_finish() {
  wait_for 40 "jack_rec did not finish $recording" not_running "$recorder"
  wait "$recorder" || fail "jack_rec failed on $recording"
  forget_pid "$recorder"
  ! grep -q overruns "$work/rec-$recording.log" || fail "jack_rec lost audio of $recording"
  [ -s "$audio/$recording.wav" ] || fail "jack_rec wrote no $recording.wav"
}

# Opens the import dialog and walks it with the keyboard: the first letter of
# each entry selects it, Return opens a folder or chooses a file.
# import_through_dialog SHOT-PREFIX LETTER-OF-FILE
import_through_dialog() {
  local prefix=$1 letter=$2 dialog
  click $import_button
  wait_for 30 "IMPORTAR WAV opened no file dialog" dialog_open
  dialog=$(other_windows | head -n 1)
  timeout 10 xdotool windowfocus --sync "$dialog" || fail "the file dialog did not take the keyboard"
  snap "$prefix-dialog"
  timeout 20 import -window "$dialog" "$shots/$prefix-dialog-home.png"
  # "v" picks "voz de la niña", Return opens it; the list then shows its files.
  xdotool key v Return
  wait_for 20 "the dialog did not open the voice folder" dialog_changed "$dialog" "$prefix-dialog-home" "$prefix-dialog-folder"
  xdotool key "$letter" Return
  wait_for 30 "the file dialog did not close after choosing a file" no_dialog_open
}

waveform_gone() {
  grab 5-wave $wave_region
  [ "$(pixels_of_colour 5-wave "$accent")" -eq 0 ]
}

dialog_changed() {
  timeout 20 import -window "$1" "$shots/$3.png" 2> /dev/null || return 1
  [ "$(differing "$2" "$3")" -gt 0 ]
}

# The visible window titled exactly $1 (the save dialogs carry their own titles).
window_named() { xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n 1; }
window_named_open() { [ -n "$(window_named "$1")" ]; }
window_named_closed() { [ -z "$(window_named "$1")" ]; }

# Opens a save dialog with the editor's button X Y; leaves its id in `dialog`,
# focused, and its first picture in SHOT-PREFIX-dialog-home.png.
# open_save_dialog X Y TITLE SHOT-PREFIX
open_save_dialog() {
  local title=$3 prefix=$4
  click "$1" "$2"
  wait_for 30 "no save dialog \"$title\" opened" window_named_open "$title"
  dialog=$(window_named "$title")
  timeout 10 xdotool windowfocus --sync "$dialog" || fail "the save dialog did not take the keyboard"
  snap "$prefix-dialog"
  timeout 20 import -window "$dialog" "$shots/$prefix-dialog-home.png"
}

# In the open save dialog: Down selects the voice's folder (the only folder of
# the start folder, listed first), Right opens it; NAME typed over the proposed
# one (which is selected); Return confirms.
# save_in_voice_folder SHOT-PREFIX NAME
save_in_voice_folder() {
  local prefix=$1
  xdotool key Down Right
  wait_for 20 "the save dialog did not open the voice folder" \
    dialog_changed "$dialog" "$prefix-dialog-home" "$prefix-dialog-folder"
  xdotool type --delay 40 "$2"
  timeout 20 import -window "$dialog" "$shots/$prefix-dialog-named.png"
  xdotool key Return
}

# The button row at the bottom of a dialog's picture: bottom_row NAME PICTURE
bottom_row() {
  local size
  size=$(convert "$shots/$2.png" -format '%w %h' info:)
  convert "$shots/$2.png" -crop "${size% *}x26+0+$((${size#* } - 26))" +repage "$shots/$1.png"
}

# Whether the open dialog asks whether to replace a file (its button row shows
# the question and a "Replace" button): dialog_asks SHOT-PREFIX
dialog_asks() {
  timeout 20 import -window "$dialog" "$shots/$1-dialog-asking.png" 2> /dev/null || return 1
  bottom_row "$1-question" "$1-dialog-asking"
  looks_like "$1-question" "$references/save-replace-question.png"
}

inode() { stat -c %i "$1" 2> /dev/null || echo none; }
inode_changed() { [ "$(inode "$1")" != "$2" ]; }

# ---------------------------------------------------------------------------
session_start "$app" "$home" 44100
geometry
[ "$ww" -eq 760 ] && [ "$wh" -eq 634 ] || fail "default window size is ${ww}x$wh, expected 760x634"
wait_for 20 "the standalone has no audio ports" port_exists "$port_out_2"
# Heard at once: the standalone wires itself to the server's capture and playback.
wait_for 10 "system:capture_1 does not feed the standalone" connected "$port_in_1" system:capture_1
wait_for 10 "system:capture_2 does not feed the standalone" connected "$port_in_2" system:capture_2
wait_for 10 "the standalone does not reach system:playback_1" connected "$port_out_1" system:playback_1
wait_for 10 "the standalone does not reach system:playback_2" connected "$port_out_2" system:playback_2
snap 0-start
crop 0-play-label 0-start $play_region
step_done 0 "window, JACK server and standalone up, connected to the system's capture and playback"

# 1. Import through the framework's file dialog.
import_through_dialog 1 f
look_until 20 1-source like "$references/source-voice.png" $source_region
look_until 20 1-status like "$references/status-imported.png" $status_region
step_done 1 "the dialog chose \"$voice\"; the source line and the status show the import"

# 2. A preset with a large room, the output turned down, then GENERAR.
click $preset_button 3
look_until 20 2-preset like "$references/preset-catedral.png" $preset_region
to_screen $output_knob
xdotool mousemove "$px" "$py" click --repeat 25 --delay 40 5
look_until 20 2-output like "$references/output-minus-6.png" $output_region
grab 2-progress-before $progress_region
click $generate_button
deadline=$((SECONDS + 90))
moved=''
while :; do
  grab 2-generating-status $status_region
  if looks_like 2-generating-status "$references/status-ready.png"; then break; fi
  grab 2-generating-bar $progress_region
  if [ -z "$moved" ] && [ "$(differing 2-progress-before 2-generating-bar)" -gt 0 ]; then
    moved=yes
    cp "$shots/2-generating-bar.png" "$shots/2-progress-moved.png"
  fi
  [ "$SECONDS" -lt "$deadline" ] || fail "\"Audio listo.\" did not appear within 90 s"
  sleep 0.1
done
snap 2-ready
crop 2-progress-ready 2-ready $progress_region
[ "$(differing 2-progress-before 2-progress-ready)" -gt 0 ] || fail "the progress bar did not move"
crop 2-wave 2-ready $wave_region
drawn=$(pixels_of_colour 2-wave "$accent")
[ "$drawn" -gt 1000 ] || fail "the waveform panel is still (nearly) empty: $drawn pixels of the waveform colour"
step_done 2 "\"12 - Catedral\", SALIDA -6.0, the bar moved${moved:+ during the generation}, \"Audio listo.\", waveform drawn ($drawn pixels of its colour)"

# 3. Listening. First with a sine on the input, played to the end of the result.
start_process sine jack_simple_client
sine_pid=$last_pid
wait_for 20 "the sine client has no ports" port_exists jack_simple_client:output2
jack_connect jack_simple_client:output1 "$port_in_1"
jack_connect jack_simple_client:output2 "$port_in_2"
wait_for 10 "the sine does not reach the plug-in" connected "$port_in_2" jack_simple_client:output2

record_start 3-listen 12
click $play_button
look_until 20 3-listen-pause changed 0-play-label $play_region
look_until 30 3-listen-end same 0-play-label $play_region
record_finish
step_done 3a "ESCUCHAR played the result to its end while the sine played"

# The rest with a silent input, so that the recording holds only what was played.
jack_disconnect jack_simple_client:output1 "$port_in_1"
jack_disconnect jack_simple_client:output2 "$port_in_2"
wait_for 10 "the sine is still connected" not_connected "$port_in_1" jack_simple_client:output1
wait_for 10 "the sine is still connected" not_connected "$port_in_2" jack_simple_client:output2
kill "$sine_pid"
wait "$sine_pid" 2> /dev/null || true
forget_pid "$sine_pid"

# Plays from where playback stands for a stretch of RECORD-SECONDS, then pauses
# (or, with "to-end", lets the result end by itself). listen NAME SECONDS [to-end]
listen() {
  record_start "$1" "$2"
  click $play_button
  look_until 20 "$1-pause" changed 0-play-label $play_region
  if [ "${3:-}" = to-end ]; then
    look_until 30 "$1-end" same 0-play-label $play_region
    record_finish
  else
    record_finish
    click $play_button
    look_until 20 "$1-paused" same 0-play-label $play_region
  fi
}

grab 3-compare-off $compare_region
click $compare_button
look_until 20 3-compare-on changed 3-compare-off $compare_region
listen 3-compare 4
click $compare_button
look_until 20 3-compare-off-again same 3-compare-off $compare_region
step_done 3b "COMPARAR ORIGINAL on, played from the start, off again"

grab 3-no-room-off $no_room_region
grab 3-wave-paused $wave_region
click $no_room_button
look_until 20 3-no-room-on changed 3-no-room-off $no_room_region
click $start_button
look_until 20 3-rewound changed 3-wave-paused $wave_region
listen 3-no-room 4
click $no_room_button
look_until 20 3-no-room-off-again same 3-no-room-off $no_room_region
step_done 3c "SIN AMBIENTE on, INICIO, played from the start, off again"

grab 3-wave-before-seek $wave_region
to_screen 695 306
seek_fraction=$(awk -v x="$(design_x "$px")" 'BEGIN { f = (x - 45) / 867; printf "%.6f", f }')
xdotool mousemove "$px" "$py" click 1
look_until 20 3-seek changed 3-wave-before-seek $wave_region
listen 3-seek 4 to-end
step_done 3d "a click at 75 % of the waveform (fraction $seek_fraction), played from there to the end"

# 4. Exports through the save dialogs, under new names in the voice's folder.
mix_title="Exportar WAV"
stems_title="Crear carpeta NUEVA para pistas alineadas"
mix="$folder/Mezcla final.wav"
stems="$folder/Pistas finales"
open_save_dialog $export_mix_button "$mix_title" 4a
save_in_voice_folder 4a "Mezcla final"
wait_for 20 "the save dialog did not close" window_named_closed "$mix_title"
wait_for 60 "the exported mix did not appear" test -s "$mix"
look_until 30 4a-status like "$references/status-exported.png" $status_region
step_done 4a "EXPORTAR WAV: \"Mezcla final\" typed in the voice's folder, the mix written, \"Exportacion completada.\""

open_save_dialog $export_stems_button "$stems_title" 4b
save_in_voice_folder 4b "Pistas finales"
wait_for 20 "the save dialog did not close" window_named_closed "$stems_title"
wait_for 60 "the stems folder is not complete" stems_written "$stems"
look_until 30 4b-status like "$references/status-exported.png" $status_region
step_done 4b "EXPORTAR PISTAS: \"Pistas finales\" typed, six stems and LEEME.txt written"

# Confirmed at once: the proposed name, in the start folder.
open_save_dialog $export_mix_button "$mix_title" 4c
xdotool key Return
wait_for 20 "the save dialog did not close" window_named_closed "$mix_title"
wait_for 60 "the mix was not saved under the proposed name" test -s "$home/Morvane-Corlinde.wav"
step_done 4c "EXPORTAR WAV confirmed at once: \"Morvane-Corlinde.wav\" in the start folder"

# The existing mix's name: the dialog asks, stays open and leaves the file alone;
# confirmed again, the mix is written anew (a new file renamed over it).
before=$(inode "$mix")
open_save_dialog $export_mix_button "$mix_title" 4d
save_in_voice_folder 4d "Mezcla final.wav"
wait_for 20 "the dialog did not ask before replacing the mix" dialog_asks 4d
window_named_open "$mix_title" || fail "the dialog closed on an existing name without asking"
[ "$(inode "$mix")" = "$before" ] || fail "the existing mix was replaced without asking"
xdotool key Return
wait_for 20 "the save dialog did not close after the second confirm" window_named_closed "$mix_title"
wait_for 60 "the confirmed replace did not write the mix" inode_changed "$mix" "$before"
step_done 4d "an existing name: the dialog asked, the mix stayed; confirmed again, it was replaced"

# What was heard against what is on disk.
problems=''
check() { # what, road-compare arguments...
  local what=$1 result
  shift
  if result=$("$road_compare" "$@" 2>&1); then
    echo "  $what: $result"
  else
    echo "  $what: $result"
    problems+=" $what;"
  fi
}
echo "comparisons (capture against file):"
check "ESCUCHAR = exported mix, not the sine" \
  "$audio/3-listen.wav" "$mix" --stretch whole --min-correlation 0.99 --max-level-db 0.5 --input-around
check "COMPARAR ORIGINAL = imported voice" \
  "$audio/3-compare.wav" "$voice" --stretch heard --min-correlation 0.99 --expect-start 0
check "COMPARAR ORIGINAL is not the mix" \
  "$audio/3-compare.wav" "$mix" --stretch heard --max-correlation 0.95
check "SIN AMBIENTE = mix minus room" \
  "$audio/3-no-room.wav" "$stems/00-Ensamble.wav" --minus "$stems/05-Ambiente.wav" \
  --stretch heard --min-correlation 0.99 --max-level-db 0.5 --expect-start 0
check "SIN AMBIENTE is not the mix with its room" \
  "$audio/3-no-room.wav" "$mix" --stretch heard --max-correlation 0.97
check "waveform click = mix from $seek_fraction" \
  "$audio/3-seek.wav" "$mix" --stretch heard --min-correlation 0.99 --max-level-db 0.5 \
  --expect-start "$seek_fraction" --tolerance 0.005
[ -z "$problems" ] || fail "what was heard does not match:$problems"

# 5. A text file named ".wav".
grab 5-source-voice $source_region
import_through_dialog 5 n
look_until 20 5-source changed 5-source-voice $source_region
look_until 20 5-status like "$references/status-imported.png" $status_region
wait_for 20 "the old waveform is still drawn after the new import" waveform_gone
click $generate_button
look_until 60 5-error like "$references/status-error.png" $status_region
step_done 5a "the text file imported; GENERAR shows the reader's error"

import_through_dialog 5-again f
look_until 20 5-again-source like "$references/source-voice.png" $source_region
click $generate_button
look_until 90 5-again-ready like "$references/status-ready.png" $status_region
click $play_button
look_until 20 5-again-playing changed 0-play-label $play_region
step_done 5b "the voice imported again, generated and playing"

kill -0 "$app_pid" 2> /dev/null || fail "the standalone exited during the test"
echo "PASS in $((SECONDS - begun)) s: screenshots, recordings and files in $out"
