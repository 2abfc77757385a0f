#!/usr/bin/env bash
# The real program on a virtual X server with a window-geometry file whose
# records are outside input gone wrong: the histogram at 16777215 x 16777215,
# the model's parameter window at 30000 x 30000, the control window far off
# the screen. Every window opens within the 1024 x 768 screen, the program's
# peak resident size stays far below what such windows would take (gigabytes
# of window buffer), and Quit ends it with status 0 and nothing on standard
# error. Every wait polls with a time limit.
source "$(dirname "$0")/../support/x_session.sh"

# A user whose window-geometry file records sizes far beyond any screen and
# places far off it.
x_screen=1024x768x24
mkdir -p "$work/home"
cat >"$work/home/.zelmoArchiver" <<'STORE'
{"format": 1, "applications": {"finworld": {"default": {
  "wealthHistogram": {"x": 40, "y": 50, "width": 16777215, "height": 16777215},
  "probe_modelSwarm": {"x": 100, "y": 100, "width": 30000, "height": 30000},
  "panelWidget": {"x": 50000, "y": 50000}}}}}
STORE
start_program

# Every visible window of the program lies within the screen.
check_windows() {
  local id x y width height
  for id in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    x=$X y=$Y width=$WIDTH height=$HEIGHT
    ((width <= 1024 && height <= 768)) || fail "window $(xdotool getwindowname "$id") is ${width}x${height}"
    ((x >= 0 && y >= 0 && x < 1024 && y < 768)) || fail "window $(xdotool getwindowname "$id") is at $x,$y"
  done
}

histogram_shown() { find_window 'Menagent wealth distribution'; }
press Start
wait_for 30 "the histogram" histogram_shown
check_windows
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")
# The windows as recorded would take some 17 GB; the program takes well under 1 GB.
((peak_kb < 1024 * 1024)) || fail "peak resident size ${peak_kb} kB"

quit_program
[[ ! -s "$work/stderr" ]] || fail "the program wrote to standard error"
echo "ok: every window within the screen, peak resident size ${peak_kb} kB"
