#!/usr/bin/env bash
# Soak of finworld-batch: long runs whose memory must stay flat and whose end
# state must repeat exactly. Not part of CI (it takes minutes).
#
#   tools/soak.sh                 # builds into build/ when the tool is missing
#   FINWORLD_BUILD_DIR=build-x tools/soak.sh
#
# Two runs: 10^6 ticks at the defaults, and 10^4 ticks on a 512 x 512 world
# with 10^4 agents of each kind. Each is run to 10% and to 100% of its ticks
# under GNU time: the peak resident sizes must lie within 5% of each other.
# The full run is made twice: the two state files must be identical.
# Needs GNU time (Debian package "time").
#
# Then the interactive program build/finworld on a virtual X server with
# every display: the population graph is switched on through the observer's
# complete probe window (a right click on its parameter window's title, the
# field drawPopulationGraph set to 1 with the keyboard), then Start. It runs
# for FINWORLD_SOAK_SECONDS (default 600); its peak resident size (VmHWM) is
# read at 10% and at 100% of that time. The graph keeps every point by
# design (some hundred bytes a tick with the chart's copies), so the growth
# between the two may be at most 1 KiB a tick; with FINWORLD_SOAK_GRAPH=0
# (the graph left off) the two must lie within 5% of each other. Needs Xvfb
# and xdotool.
#
#   FINWORLD_SOAK_SECONDS=60 FINWORLD_SOAK_ONLY=interactive tools/soak.sh
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${FINWORLD_BUILD_DIR:-$source_dir/build}"
tool="$build_dir/finworld-batch"
gnu_time=/usr/bin/time
[ -x "$gnu_time" ] || { echo "soak: $gnu_time is missing (Debian package \"time\")" >&2; exit 2; }
program="$build_dir/finworld"
seconds="${FINWORLD_SOAK_SECONDS:-600}"
only="${FINWORLD_SOAK_ONLY:-}"
# 0 leaves the population graph off, to tell its growth from the rest's.
graph="${FINWORLD_SOAK_GRAPH:-1}"
if [ ! -x "$tool" ] || [ ! -x "$program" ]; then
  cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build_dir" -j "$(nproc)" --target finworld-batch finworld
fi

# The work directory, and for the interactive part the X server, the clean
# user and the program, come from the end-to-end tests' frame; a failure of
# the frame (a window that does not open in time, a Quit that does not end
# the program cleanly) ends the script with status 1.
fail_label="soak: interactive"
x_screen=1280x1024x24
FINWORLD_BUILD_DIR=$build_dir
source "$source_dir/tests/support/x_session.sh"
failed=0

# The change from the first size to the second, in percent to two places.
growth_percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) * 100 / a }'; }
# Whether a change in percent lies beyond 5% either way.
beyond_five_percent() { awk -v g="$1" 'BEGIN { exit !(g > 5 || g < -5) }'; }

# Runs the tool with the given ticks and options; prints "seconds peak_kb".
measure() {
  local ticks=$1 state=$2
  shift 2
  "$gnu_time" -f '%e %M' -o "$work/time.txt" "$tool" --quiet --ticks="$ticks" --state="$state" "$@"
  cat "$work/time.txt"
}

soak() {
  local name=$1 ticks=$2
  shift 2
  local tenth=$((ticks / 10))
  read -r short_s short_kb < <(measure "$tenth" "$work/$name-tenth.txt" "$@")
  read -r full_s full_kb < <(measure "$ticks" "$work/$name-full.txt" "$@")
  read -r again_s again_kb < <(measure "$ticks" "$work/$name-again.txt" "$@")
  local growth
  growth=$(growth_percent "$short_kb" "$full_kb")
  local same=yes
  cmp -s "$work/$name-full.txt" "$work/$name-again.txt" || same=no
  printf '%-22s %9d ticks: %7.1f s, peak RSS %7d KiB at 10%%, %7d KiB at 100%% (%+.2f%%); %7.1f s again, same state: %s\n' \
    "$name" "$ticks" "$full_s" "$short_kb" "$full_kb" "$growth" "$again_s" "$same"
  if beyond_five_percent "$growth"; then
    echo "soak: $name: the peak resident size changed by more than 5%" >&2
    failed=1
  fi
  if [ "$same" != yes ]; then
    echo "soak: $name: two runs with the same seed ended in different states" >&2
    failed=1
  fi
}

interactive_failed() {
  echo "soak: interactive: $*" >&2
  failed=1
}

peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status"; }

soak_interactive() {
  # -t: the control window's title shows the tick, to see how far the run got.
  start_program -t
  local parameters= complete=
  found_parameters() { find_window ObserverSwarm && parameters=$found_window; }
  wait_for 30 "the observer's parameter window" found_parameters
  # The complete window on the observer: a right click on the parameter window's title label.
  xdotool windowraise "$parameters"
  xdotool mousemove --window "$parameters" 15 10 click 3
  found_complete() {
    complete=$(xdotool search --onlyvisible --name '^ObserverSwarm$' 2>/dev/null | grep -vx "$parameters" | head -n 1)
    [ -n "$complete" ]
  }
  wait_for 30 "the complete window on the observer" found_complete
  # Its own class's section: the hide and super buttons, then modelSwarm,
  # parameterFile, displayFrequency and drawPopulationGraph.
  focus "$complete"
  xdotool key Tab Tab Tab Tab Tab ctrl+a
  xdotool type "$graph"
  xdotool key Return
  press Start
  local display
  local wanted=('Fin World' 'Menagent wealth distribution')
  [ "$graph" = 1 ] && wanted+=('Population over time')
  for display in "${wanted[@]}"; do
    shown() { find_window "$display"; }
    wait_for 60 "the window '$display'" shown
  done

  local start=$SECONDS tenth_kb full_kb tenth_tick full_tick
  past() { ((SECONDS - start >= $1)) || program_ended; }
  wait_for $((seconds / 10 + 5)) "10% of the time" past $((seconds / 10))
  program_ended && fail "the program ended"
  tenth_kb=$(peak_kb)
  tenth_tick=$(shown_tick)
  wait_for $((seconds + 5)) "the whole time" past "$seconds"
  program_ended && fail "the program ended"
  full_kb=$(peak_kb)
  full_tick=$(shown_tick)
  local growth per_tick
  growth=$(growth_percent "$tenth_kb" "$full_kb")
  per_tick=$(awk -v a="$tenth_kb" -v b="$full_kb" -v s="$tenth_tick" -v e="$full_tick" \
    'BEGIN { printf "%.0f", (e > s ? (b - a) * 1024 / (e - s) : 0) }')
  printf '%-22s %9d s:     tick %s at 10%%, tick %s at 100%%, peak RSS %7d KiB at 10%%, %7d KiB at 100%% (%+.2f%%, %d bytes a tick)\n' \
    "finworld, graph $graph" "$seconds" "$tenth_tick" "$full_tick" "$tenth_kb" "$full_kb" "$growth" "$per_tick"
  # Quit must end it within a minute, with status 0 and nothing on standard output.
  quit_program 60
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  if [ "$graph" = 1 ]; then
    # The population graph keeps every point it is given, one a display
    # update, with the chart's own copies: some hundred bytes a tick, by
    # design. Anything beyond a KiB a tick is more than the graph.
    if ((per_tick > 1024)); then
      interactive_failed "the peak resident size grew by $per_tick bytes a tick"
    fi
  elif beyond_five_percent "$growth"; then
    interactive_failed "the peak resident size changed by more than 5%"
  fi
}

if [ "$only" != interactive ]; then
  soak defaults 1000000
  soak "512x512, 10^4 agents" 10000 \
    --set worldXSize=512 --set worldYSize=512 --set numMenAgents=10000 --set numFemAgents=10000
fi
[ "$only" = batch ] || soak_interactive
exit "$failed"
