#!/usr/bin/env bash
# The real program on a virtual X server, driven with real X input: with -t,
# three presses of "Next" show the ticks 0, 1 and 2 as the control window's
# title; "Quit" then ends the program with status 0 and nothing on standard
# output or standard error. Every wait polls with a time limit.
set -euo pipefail

build_dir=${FINWORLD_BUILD_DIR:?FINWORLD_BUILD_DIR must name the build directory}
program="$build_dir/finworld"
[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is needed for this test" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in stdout stderr; do
    [[ -s "$work/$f" ]] && { echo "--- program $f:" >&2; cat "$work/$f" >&2; }
  done
  exit 1
}

# Polls `condition` (a command) every 50 ms for at most `limit` seconds.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.05
  done
}

# The server picks a free display itself and writes its number, a whole line
# in one write, once it accepts connections. It goes to a file: a read with a
# time limit on a pipe can be cut off after the first digit on a busy machine,
# and then gives the number of another test's display, or none at all.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=
read_display() {
  kill -0 "$xvfb_pid" 2>/dev/null || fail "the X server ended: $(cat "$work/xvfb.log")"
  (($(wc -l <"$work/display") > 0)) && display_number=$(<"$work/display") && [[ -n "$display_number" ]]
}
wait_for 20 "the X server" read_display
export DISPLAY=":$display_number"

# A clean user: no saved window positions, no platform overrides.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY ZELMO_INHIBIT_ARCHIVER_LOAD QT_LOGGING_RULES || true

"$program" -t >"$work/stdout" 2>"$work/stderr" &
program_pid=$!

control=
find_control() {
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended early"
  control=$(xdotool search --onlyvisible --name '^ProcCtrl$' 2>/dev/null | head -n 1)
  [[ -n "$control" ]]
}
wait_for 30 "the control window" find_control

title_is() { [[ "$(xdotool getwindowname "$control" 2>/dev/null)" == "$1" ]]; }

# The buttons fill the 120 x 180 window in five equal rows: Start, Stop, Next,
# Save, Quit. Without a window manager other windows may lie on top, so the
# control window is raised before every press.
press() {
  local row
  case $1 in Start) row=0 ;; Stop) row=1 ;; Next) row=2 ;; Save) row=3 ;; Quit) row=4 ;; esac
  xdotool windowraise "$control"
  xdotool mousemove --window "$control" 60 $((row * 36 + 18)) click 1
}

title_is ProcCtrl || fail "the control window's first title is '$(xdotool getwindowname "$control")'"
for tick in 0 1 2; do
  press Next
  wait_for 20 "the title $tick" title_is "$tick"
done
# The run has stopped after tick 2: the title stays.
title_is 2 || fail "the run went on after the third Next"
raster_shown() { xdotool search --onlyvisible --name '^Fin World$' >/dev/null 2>&1; }
raster_shown || fail "no window 'Fin World'"

press Quit
exited() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 20 "the program to end" exited
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "exit status $status after Quit"
[[ ! -s "$work/stdout" ]] || fail "the program wrote to standard output"
[[ ! -s "$work/stderr" ]] || fail "the program wrote to standard error"
echo "ok: Next x3 showed 0, 1, 2; Quit ended with status 0 and no output"
