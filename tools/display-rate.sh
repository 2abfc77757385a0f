#!/usr/bin/env bash
# Displayed ticks per second of the real interactive program on a virtual X
# server, as a user sees them: build/finworld -t with its defaults (every
# display on, display period 1), started by a real click on "Start"; the
# control window's title is the tick, sampled at the start and the end of
# each measuring window. Not a test: the figure depends on the machine.
#
#   tools/display-rate.sh                   # 3 windows of 5 s after a 2 s warm-up
#   SECONDS_PER_SAMPLE=10 SAMPLES=2 tools/display-rate.sh
#   FINWORLD_BUILD_DIR=build-x tools/display-rate.sh
#   PERF_DATA=/tmp/display.perf tools/display-rate.sh   # perf record -g over the first window
#
# Prints one line per window: "ticks T0..T1 in S s: R ticks/s".
# Needs Xvfb and xdotool (both in the Makefile's package list).
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${FINWORLD_BUILD_DIR:-$source_dir/build}"
program="$build_dir/finworld"
samples="${SAMPLES:-3}"
sample_seconds="${SECONDS_PER_SAMPLE:-5}"
warmup="${WARMUP_SECONDS:-2}"
[[ -x "$program" ]] || { echo "display-rate: no program at $program" >&2; exit 2; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "display-rate: $tool is missing" >&2; exit 2; }
done

# The X server, the clean user and the program come from the end-to-end
# tests' frame; a failure there ends this script with status 1.
fail_label=display-rate
x_screen=1280x1024x24
FINWORLD_BUILD_DIR=$build_dir
source "$source_dir/tests/support/x_session.sh"
start_program -t
press Start

started() { (($(shown_tick) >= 0)); }
wait_for 30 "the first tick" started

# Without a window manager every window opens at the same place; lay them
# out side by side, as on a user's screen, so that each one is painted whole.
place() {
  local name=$1 x=$2 y=$3 id
  for id in $(xdotool search --onlyvisible --name "$name" 2>/dev/null); do
    xdotool windowmove "$id" "$x" "$y"
  done
}
place '^ProcCtrl$' 0 0
place '^Fin World$' 130 0
place '^Menagent wealth distribution$' 600 0
place '^Population over time$' 600 300
place 'ModelSwarm' 0 480
place 'ObserverSwarm' 600 600
sleep "$warmup"

now() { date +%s.%N; }
for ((i = 0; i < samples; ++i)); do
  t0=$(now)
  k0=$(shown_tick)
  if [[ -n "${PERF_DATA:-}" && $i == 0 ]]; then
    perf record -q ${PERF_OPTIONS:--g} -o "$PERF_DATA" -p "$program_pid" -- sleep "$sample_seconds" 2>/dev/null
  else
    sleep "$sample_seconds"
  fi
  k1=$(shown_tick)
  t1=$(now)
  awk -v k0="$k0" -v k1="$k1" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "ticks %d..%d in %.2f s: %.0f ticks/s\n", k0, k1, t1 - t0, (k1 - k0) / (t1 - t0) }'
done

quit_program
