#!/usr/bin/env bash
# The real program on a virtual X server with a window-geometry file whose
# records are outside input gone wrong: the histogram at 16777215 x 16777215,
# the model's parameter window at 30000 x 30000, the control window far off
# the screen. Every window opens within the 1024 x 768 screen, the program's
# peak resident size stays far below what such windows would take (gigabytes
# of window buffer), and Quit ends it with status 0 and nothing on standard
# error. Every wait polls with a time limit.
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
  [[ -s "$work/xvfb.log" ]] && { echo "--- X server:" >&2; cat "$work/xvfb.log" >&2; }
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

# The server picks a free display itself and reports its number on a line.
# One read that waits for the whole line: a read cut short by its time limit
# would keep the digits that came so far and leave the next read only the
# line end.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=
read -r -t 30 -u "$display_fd" display_number || true
[[ -n "$display_number" ]] || fail "the X server reported no display within 30 s"
export DISPLAY=":$display_number"

# A user whose window-geometry file records sizes far beyond any screen and
# places far off it; no platform overrides.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY ZELMO_INHIBIT_ARCHIVER_LOAD QT_LOGGING_RULES || true

cat >"$HOME/.zelmoArchiver" <<'STORE'
{"format": 1, "applications": {"finworld": {"default": {
  "wealthHistogram": {"x": 40, "y": 50, "width": 16777215, "height": 16777215},
  "probe_modelSwarm": {"x": 100, "y": 100, "width": 30000, "height": 30000},
  "panelWidget": {"x": 50000, "y": 50000}}}}}
STORE

"$program" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!

control=
find_control() {
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended early"
  control=$(xdotool search --onlyvisible --name '^ProcCtrl$' 2>/dev/null | head -n 1)
  [[ -n "$control" ]]
}
wait_for 30 "the control window" find_control

press() {
  local row
  case $1 in Start) row=0 ;; Stop) row=1 ;; Next) row=2 ;; Save) row=3 ;; Quit) row=4 ;; esac
  xdotool windowraise "$control"
  xdotool mousemove --window "$control" 60 $((row * 36 + 18)) click 1
}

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

histogram_shown() { xdotool search --onlyvisible --name '^Menagent wealth distribution$' >/dev/null 2>&1; }
press Start
wait_for 30 "the histogram" histogram_shown
check_windows
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")
# The windows as recorded would take some 17 GB; the program takes well under 1 GB.
((peak_kb < 1024 * 1024)) || fail "peak resident size ${peak_kb} kB"

press Quit
exited() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 20 "the program to end" exited
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "exit status $status after Quit"
[[ ! -s "$work/stderr" ]] || fail "the program wrote to standard error"
echo "ok: every window within the screen, peak resident size ${peak_kb} kB"
