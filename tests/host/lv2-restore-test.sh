#!/usr/bin/env bash
# Saved LV2 states opened in jalv (lilv's reference host) on a dummy JACK server of our
# own, one table of them. An old state whose keys still hold the editor's commands
# renders its voice again by itself with the control values it stores (which the
# host hands over with the next audio block) and does nothing else: no file written
# or replaced, nothing cancelled. A voice that is gone fails (the editor names it); a
# source longer than any path, or stored as the wrong type, is ignored. A damaged
# Turtle file never reaches the plug-in: lilv refuses to read it (and jalv 1.6.6 then
# stops on its own), so it has no row here.
# Usage: lv2-restore-test.sh LV2-BUNDLE LV2-URI WORKDIR DEMO-VOICE-TOOL
# Fails (never skips) when a tool is missing; every wait has a time limit.
set -uo pipefail

bundle=$1 uri=$2 work=$3 demoVoice=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../ui/window-session.sh
source "$here/../ui/window-session.sh"

session_init "$work"
need_tools jackd jack_wait jalv stdbuf
mkdir -p "$work/lv2"
ln -s "$(cd "$bundle" && pwd)" "$work/lv2/$(basename "$bundle")"
export LV2_PATH="$work/lv2:/usr/lib/lv2"
session_jack 48000 256

"$demoVoice" "$work/voz.wav" > /dev/null || fail "could not write the demo voice"
printf 'letra' > "$work/letra.txt"

prefixes=(
  "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ."
  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> ."
  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> ."
  "@prefix state: <http://lv2plug.in/ns/ext/state#> ."
)

# A saved state as jalv -l reads it: write_state DIR BODY (the state's statements).
write_state() {
  mkdir -p "$1"
  printf '%s\n' "${prefixes[@]}" "<state.ttl> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:seeAlso <state.ttl> ." \
    > "$1/manifest.ttl"
  printf '%s\n' "${prefixes[@]}" "<> a pset:Preset ; lv2:appliesTo <$uri> ; $2 ." > "$1/state.ttl"
}

# Values of the "status" output.
readonly awaiting_voice=0 ready=3 failed=6

# Opens the state DIR in jalv for at most LIMIT seconds, asking for its outputs twice a
# second, and stops early once the status is final (ready or failed). Sets `status` and
# `dirty` to the last values read; fails when jalv does not end cleanly.
# open_state NAME DIR LIMIT
open_state() {
  local name=$1 dir=$2 limit=$3 pid deadline
  rm -f "$work/$name.in"
  mkfifo "$work/$name.in"
  stdbuf -oL jalv -l "$dir" "$uri" < "$work/$name.in" > "$work/$name.log" 2>&1 &
  pid=$!
  exec 3> "$work/$name.in"
  deadline=$((SECONDS + limit))
  status='' dirty=''
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2> /dev/null; do
    echo monitors >&3
    sleep 0.5
    status=$(sed -n 's/^status = \([0-9]*\).*/\1/p' "$work/$name.log" | tail -n 1)
    dirty=$(sed -n 's/^dirty = \([0-9]*\).*/\1/p' "$work/$name.log" | tail -n 1)
    [ "$status" = "$ready" ] || [ "$status" = "$failed" ] && break
  done
  exec 3>&-
  wait "$pid"
  local code=$?
  [ "$code" -eq 0 ] || fail "$name: jalv ended with status $code"
}

long=$(head -c 65536 /dev/zero | tr '\0' 'a')
passed=0
check() { # what, actual, expected
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

# 1. An old project: the voice, the editor's commands of the time, and control values.
write_state "$work/old" "lv2:port [ lv2:symbol \"seed\" ; pset:value 31.0 ] , [ lv2:symbol \"size\" ; pset:value 70.0 ] ;
  state:state [ <$uri#source> <file://$work/voz.wav> ; <urn:distrho:export> \"$work/letra.txt\" ;
    <urn:distrho:stems> \"$work/pistas\" ; <urn:distrho:generate> \"5\" ; <urn:distrho:cancel> \"1\" ;
    <urn:distrho:seek> \"0.5\" ; <$uri#info> \"3 100 0 0 0 0 \" ]"
open_state old "$work/old" 90
check "the old project's status (rendered again, not cancelled)" "$status" "$ready"
check "the old project's result follows its stored controls" "$dirty" 0
check "the file a stored export named" "$(cat "$work/letra.txt")" letra
[ ! -e "$work/pistas" ] || fail "a stored stems export wrote $work/pistas"
passed=$((passed + 1))

# 2. A voice that is not there any more.
write_state "$work/gone" "state:state [ <$uri#source> <file://$work/movida/voz.wav> ]"
open_state gone "$work/gone" 30
check "status with the voice gone" "$status" "$failed"
passed=$((passed + 1))

# 3. A source longer than any path, and 4. a source stored as text instead of a path:
# ignored, so nothing is imported and nothing renders.
write_state "$work/long" "state:state [ <$uri#source> <file:///$long.wav> ]"
write_state "$work/text" "state:state [ <$uri#source> \"$work/voz.wav\" ]"
for name in long text; do
  open_state "$name" "$work/$name" 3
  check "status after the $name source" "$status" "$awaiting_voice"
  passed=$((passed + 1))
done

echo "$passed passed, 0 failed"
