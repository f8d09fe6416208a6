#!/usr/bin/env bash
# What the open editor window costs: runs the plug-in's JACK standalone on a
# dummy JACK server under its own virtual X display and measures the CPU time
# the process spends (user + system, from /proc/PID/task/*/stat) over a fixed
# span, twice:
#   idle        the window open, nothing imported, nothing happening;
#   auditioning the demo voice imported through the file dialog, generated,
#               and its result playing in a loop.
# CPU time of the process, not the machine's load, so builds running beside it
# change the figures little. Beside the whole process it shows the editor's own
# thread (the main thread, which runs the window), the software GL threads that
# rasterise its frames under Xvfb, and the rest (audio callback, worker, JACK).
#
# Usage: editor-cpu.sh <standalone executable> <morvane-demo-voice> [seconds]
# A benchmark, not a test: it prints figures and asserts nothing about them.
# Frames per second are counted at the GL buffer swap of the editor's window.
set -euo pipefail

app=${1:?standalone executable (build/bin/MorvaneCorlinde)}
demo_voice=${2:?demo voice writer (build/bin/morvane-demo-voice)}
span=${3:-10}

for tool in Xvfb jackd jack_wait xdotool import convert compare timeout getconf cc; do
  command -v "$tool" > /dev/null || { echo "editor-cpu: $tool is not installed"; exit 1; }
done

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
  echo "editor-cpu: $*"
  for log in xvfb jack app; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 20 "$work/$log.log"; }
  done
  exit 1
}

# Frames drawn: a small library loaded into the standalone counts the buffer
# swaps of its GL window and keeps the count in a file. Unlike CPU shares, the
# frame rate does not depend on what else the machine is doing.
cat > "$work/frames.c" <<'EOF_C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct _XDisplay Display;
typedef unsigned long GLXDrawable;

void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    static void (*swap)(Display*, GLXDrawable);
    static long frames;
    static int fd = -1;
    if (!swap)
        swap = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
    swap(display, drawable);
    if (fd < 0)
        fd = open(getenv("MORVANE_FRAME_COUNT"), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char line[32];
    const int n = snprintf(line, sizeof line, "%20ld\n", ++frames);
    if (fd >= 0 && pwrite(fd, line, (size_t)n, 0) != n)
        fd = -1;
}
EOF_C
cc -O2 -shared -fPIC -o "$work/frames.so" "$work/frames.c" -ldl || fail "could not build the frame counter"
frames_file="$work/frames"
echo 0 > "$frames_file"

# The voice is the only file in the standalone's working folder, which is where
# the file dialog opens: typing its first letter selects it.
mkdir "$work/voice" "$work/shots"
"$demo_voice" "$work/voice/voz.wav" || fail "could not write the demo voice"

Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

export JACK_DEFAULT_SERVER="morvane-bench-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jack.log" 2>&1 &
jack_pid=$!
timeout 20 jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 15 > /dev/null 2>&1 || fail "jackd did not start"

app=$(realpath "$app")
(cd "$work/voice" && MORVANE_FRAME_COUNT="$frames_file" LD_PRELOAD="$work/frames.so" exec "$app") \
  > "$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Morvane Corlinde$' | head -n 1) \
  || fail "the editor window did not appear"
[ -n "$window" ] || fail "the editor window did not appear"
xdotool windowmove "$window" 0 0
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT

to_screen() {
  px=$(( wx + $1 * ww / 960 ))
  py=$(( wy + $2 * wh / 800 ))
}

click() {
  to_screen "$1" "$2"
  xdotool mousemove "$px" "$py" click 1
}

# A design-space rectangle of the screen saved as a PNG: name x1 y1 x2 y2.
shot() {
  local x1 y1
  to_screen "$2" "$3"; x1=$px y1=$py
  to_screen "$4" "$5"
  timeout 20 import -window root -crop "$((px - x1))x$((py - y1))+$x1+$y1" +repage \
    "$work/shots/$1.png" || fail "could not capture the screen"
}

differ() {
  local count
  count=$(compare -metric AE "$work/shots/$1.png" "$work/shots/$2.png" null: 2>&1 | sed 's/ .*//' || true)
  [ "${count:-0}" -gt 0 ]
}

ticks_per_second=$(getconf CLK_TCK)

# user + system clock ticks of every thread of the standalone, one line each:
# thread id, "main", "drawing" (the software GL rasteriser's helper threads,
# which only work while a frame is drawn) or "other", then the ticks. The thread
# name may hold spaces, so fields are counted after its closing parenthesis.
thread_ticks() {
  cat /proc/"$app_pid"/task/*/stat 2> /dev/null | awk -v pid="$app_pid" '{
    left = index($0, "(")
    right = match($0, /\) [^)]*$/)
    name = substr($0, left + 1, right - left - 1)
    split(substr($0, right + 2), f, " ")
    kind = $1 == pid ? "main" : name ~ /^llvmpipe/ ? "drawing" : "other"
    print $1, kind, f[12] + f[13]
  }'
}

# CPU time over the span, as a percentage of one core, for the whole process
# and its parts: label.
measure() {
  local label=$1 t0 t1 f0 f1
  kill -0 "$app_pid" 2> /dev/null || fail "the standalone exited before '$label'"
  thread_ticks > "$work/ticks-before"
  f0=$(tr -d ' ' < "$frames_file")
  t0=$(date +%s.%N)
  sleep "$span"
  thread_ticks > "$work/ticks-after"
  f1=$(tr -d ' ' < "$frames_file")
  t1=$(date +%s.%N)
  # Threads that ended during the span are missed; those that started count from 0.
  awk -v l="$label" -v hz="$ticks_per_second" -v t0="$t0" -v t1="$t1" -v frames=$((f1 - f0)) '
    FNR == NR { before[$1] = $3; next }
    { d = $3 - before[$1]; total += d; part[$2] += d }
    END {
      wall = t1 - t0
      share = 100 / hz / wall
      printf "| %-11s | %6.1f s | %8.1f | %8.2f s | %7.1f %% | %11.1f %% | %11.1f %% | %9.1f %% |\n",
             l, wall, frames / wall, total / hz, total * share, part["main"] * share,
             part["drawing"] * share, part["other"] * share
    }' "$work/ticks-before" "$work/ticks-after"
}

echo "| phase       |   span   | frames/s | CPU time   | process   | editor thread | GL drawing    | the rest    |"
echo "|-------------|----------|----------|------------|-----------|---------------|---------------|-------------|"

# Idle: let the first frames and the framework's start-up settle first.
sleep 3
measure idle

# Import the voice through the dialog, generate, and play the result in a loop.
click 122 218
# The dialog is a second window with the editor's title.
dialog_window() {
  xdotool search --onlyvisible --name '^Morvane Corlinde$' 2> /dev/null | grep -vx "$window" | head -n 1
}
dialog=''
for _ in $(seq 100); do dialog=$(dialog_window || true); [ -n "$dialog" ] && break; sleep 0.2; done
[ -n "$dialog" ] || fail "the import dialog did not open"
sleep 0.5
xdotool windowfocus "$dialog" 2> /dev/null || true
xdotool key v
sleep 0.3
xdotool key Return
for _ in $(seq 50); do [ -z "$(dialog_window || true)" ] && break; sleep 0.2; done
[ -z "$(dialog_window || true)" ] || fail "the import dialog did not close"
sleep 1
result_line="45 668 660 690"
shot pending $result_line
click 276 218
ready=''
for _ in $(seq 240); do
  sleep 1
  shot result $result_line
  if differ pending result; then ready=yes; break; fi
done
[ -n "$ready" ] || fail "no result after four minutes"
click 115 730
sleep 0.5
click 407 218
waveform="45 272 912 365"
sleep 1
shot playing-1 $waveform
sleep 1
shot playing-2 $waveform
differ playing-1 playing-2 || fail "the result does not play (the playhead stands still)"
measure auditioning
