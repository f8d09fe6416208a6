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

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tests/ui/window-session.sh
source "$here/../../tests/ui/window-session.sh"

session_init
need_tools Xvfb jackd jack_wait xdotool import convert compare timeout getconf cc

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
shots=$work/shots
"$demo_voice" "$work/voice/voz.wav" || fail "could not write the demo voice"

session_display
session_jack 48000 256
session_app "$app" "$work/voice" MORVANE_FRAME_COUNT="$frames_file" LD_PRELOAD="$work/frames.so"
session_window "the editor window"
session_window_to_corner
geometry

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
wait_for 20 "the import dialog did not open" dialog_open
dialog=$(other_windows | head -n 1)
sleep 0.5
xdotool windowfocus "$dialog" 2> /dev/null || true
xdotool key v
sleep 0.3
xdotool key Return
wait_for 10 "the import dialog did not close" no_dialog_open
sleep 1
result_line="45 668 660 690"
grab pending $result_line
click 276 218
look_until 240 result changed pending $result_line
click 115 730
sleep 0.5
click 407 218
waveform="45 272 912 365"
sleep 1
grab playing-1 $waveform
sleep 1
grab playing-2 $waveform
[ "$(differing playing-1 playing-2)" -gt 0 ] || fail "the result does not play (the playhead stands still)"
measure auditioning
