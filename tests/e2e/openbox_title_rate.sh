#!/usr/bin/env bash
# The real program under a window manager (openbox) on a virtual X server,
# with its ticks shown as the control window's title (-t): while the run goes
# (thousands of ticks a second), the X server receives at most the screen's
# refresh rate of title changes (60 a second, a few more for the edges of
# the second counted), and at least two, so the title keeps moving. Once the
# run halts the title shows the exact tick: "Next" shows the following one.
# Every wait polls with a time limit.
x_window_manager=openbox
source "$(dirname "$0")/../support/x_session.sh"

start_program -t
past() { (($(shown_tick) >= $1)); }
press Start
wait_for 30 "the run to reach tick 5" past 5

# One second of the title's changes as the X server hands them out: a line
# per change (the first line is the title in force when the watch begins).
timeout 1 xprop -spy -id "$control" _NET_WM_NAME >"$work/titles" 2>/dev/null || true
changes=$(($(wc -l <"$work/titles") - 1))
((changes <= 64)) || fail "$changes title changes in one second (at most 60 expected)"
((changes >= 2)) || fail "$changes title changes in one second while running"
first=$(head -n 1 "$work/titles" | sed 's/.*= "\(.*\)"/\1/')
last=$(tail -n 1 "$work/titles" | sed 's/.*= "\(.*\)"/\1/')
((last > first)) || fail "the title went from $first to $last while running"

press Stop
stopped_tick=-1
settled() {
  local now
  now=$(shown_tick)
  [[ "$now" == "$stopped_tick" ]] && return 0
  stopped_tick=$now
  sleep 0.2
  return 1
}
wait_for 20 "the title to settle after Stop" settled
press Next
wait_for 20 "the title $((stopped_tick + 1)) after Next" title_is $((stopped_tick + 1))

quit_program
[[ ! -s "$work/stderr" ]] || fail "the program wrote to standard error"
echo "ok: $changes title changes in one second (ticks $first to $last); Next after Stop showed $((stopped_tick + 1))"
