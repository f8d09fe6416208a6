#!/usr/bin/env bash
# The editor's file dialogs on a desktop that runs a file chooser portal: the
# plug-in's JACK standalone on its own virtual display, dummy JACK server and
# D-Bus session bus, where a stand-in portal (fake-portal.py) answers the
# dialogs with paths whose folder holds a blank and an "ñ", escaped in the URI
# as the real portal sends them.
#
#   IMPORTAR WAV asks the portal to open a file: the voice is imported.
#   EXPORTAR WAV asks it to save, with its title and proposed name: the mix is
#   written under the answered name (".wav" appended by the editor).
#   EXPORTAR PISTAS likewise: the stems folder is made under the answered name.
#   The framework's own X11 dialog never opens meanwhile.
#
# Usage: portal-dialogs.sh <standalone> <morvane-demo-voice> <output folder>
# Fails (never skips) when a tool is missing; every wait has a time limit.
set -euo pipefail

app=${1:?standalone executable}
demo_voice=${2:?morvane-demo-voice}
out=${3:?output folder}

here=$(cd "$(dirname "$0")" && pwd)
references=$here/road-references
# shellcheck source=window-session.sh
source "$here/window-session.sh"

session_init

need_tools Xvfb jackd jack_wait dbus-daemon xdotool import convert compare timeout
/usr/bin/python3 -c 'import dbus.service, dbus.mainloop.glib, gi.repository.GLib' 2> /dev/null \
  || fail "python3-dbus and python3-gi are not installed (scripts/setup installs them)"
for exe in "$app" "$demo_voice"; do
  [ -x "$exe" ] || fail "$exe is not an executable"
done

shots=$out/screenshots
home=$out/home
rm -rf -- "$shots" "$home"
mkdir -p "$shots"
folder="$home/voz de la niña"
voice="$folder/frase ñ.wav"
mkdir -p "$folder"
"$demo_voice" "$voice" || fail "morvane-demo-voice could not write the test voice"
begun=$SECONDS

# The folder as a file URI: blanks and the bytes of "ñ" escaped.
uri_folder="file://$(printf '%s' "$folder" | sed 's/ /%20/g; s/ñ/%C3%B1/g')"
requests=$work/requests

start_process bus dbus-daemon --session --nofork --print-address=3 3> "$work/bus"
wait_for 20 "dbus-daemon did not start" test -s "$work/bus"
session_bus=$(head -n 1 "$work/bus")
: > "$requests"
start_process portal env DBUS_SESSION_BUS_ADDRESS="$session_bus" /usr/bin/python3 "$here/fake-portal.py" \
  "$requests" "$uri_folder/frase%20%C3%B1.wav" "$uri_folder/Mezcla%20de%20la%20ni%C3%B1a" \
  "$uri_folder/Pistas%20de%20la%20ni%C3%B1a"
wait_for 20 "the stand-in portal did not start" grep -qx ready "$requests"

requested() { [ "$(grep -c . "$requests")" -gt "$1" ]; }
no_x11_dialog() {
  [ -z "$(other_windows)" ] || fail "the framework's X11 dialog opened beside the portal"
}

status_region="40 616 660 634"
source_region="40 243 520 259"

session_start "$app" "$home" 44100

click 122 218 # IMPORTAR WAV
wait_for 20 "IMPORTAR WAV asked the portal nothing" requested 1
look_until 20 source like "$references/source-voice.png" $source_region
no_x11_dialog
click 276 218 # GENERAR
look_until 90 ready like "$references/status-ready.png" $status_region

click 647 218 # EXPORTAR WAV
wait_for 20 "EXPORTAR WAV asked the portal nothing" requested 2
wait_for 60 "the mix was not written under the portal's answer" test -s "$folder/Mezcla de la niña.wav"
look_until 30 exported like "$references/status-exported.png" $status_region
no_x11_dialog

click 821 218 # EXPORTAR PISTAS
wait_for 20 "EXPORTAR PISTAS asked the portal nothing" requested 3
wait_for 60 "the stems folder was not made under the portal's answer" stems_written "$folder/Pistas de la niña"
no_x11_dialog

expected=$(printf '%s\n' ready \
  "OpenFile	Morvane Corlinde	" \
  "SaveFile	Exportar WAV	Morvane-Corlinde.wav" \
  "SaveFile	Crear carpeta NUEVA para pistas alineadas	Morvane-Corlinde-Capas")
[ "$(cat "$requests")" = "$expected" ] || fail "the portal was asked: $(cat "$requests")"
kill -0 "$app_pid" 2> /dev/null || fail "the standalone exited during the test"
echo "PASS in $((SECONDS - begun)) s: the portal's answers imported the voice and exported the mix and the stems"
