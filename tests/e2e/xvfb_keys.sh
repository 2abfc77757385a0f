#!/usr/bin/env bash
# The real program on a virtual X server, driven with real X keys: Ctrl+N in
# the control window runs one tick (the -t title shows 0); Ctrl+S in "Fin
# World" opens the file dialog proposing fin-world-000000.png in the current
# folder, and Return saves the picture there; the same while the run goes
# (Ctrl+G); Ctrl+Q ends the program with
# status 0 and nothing on standard output or standard error. Every wait
# polls with a time limit.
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

# The server picks a free display itself and reports its number.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=
read_display() { read -r -t 0.05 -u "$display_fd" display_number && [[ -n "$display_number" ]]; }
wait_for 20 "the X server" read_display
export DISPLAY=":$display_number"

# A clean user: no saved window positions, no platform overrides.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY ZELMO_INHIBIT_ARCHIVER_LOAD QT_LOGGING_RULES || true

cd "$work"
"$program" -t >"$work/stdout" 2>"$work/stderr" &
program_pid=$!

find_window() {
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended early"
  found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
  [[ -n "$found" ]]
}
found=
wait_for 30 "the control window" find_window '^ProcCtrl$'
control=$found
title_is() { [[ "$(xdotool getwindowname "$control" 2>/dev/null)" == "$1" ]]; }
# Keys go to the window that has the input focus (there is no window manager).
keys() {
  local window=$1
  shift
  xdotool windowraise "$window"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers "$@"
}

title_is ProcCtrl || fail "the control window's first title is '$(xdotool getwindowname "$control")'"
keys "$control" ctrl+n
wait_for 20 "the title 0 after Ctrl+N" title_is 0

wait_for 20 "the raster window" find_window '^Fin World$'
raster=$found
keys "$raster" ctrl+s
dialog=
find_dialog() {
  dialog=$(xdotool search --onlyvisible --name '^Save picture$' 2>/dev/null | head -n 1)
  [[ -n "$dialog" ]]
}
wait_for 20 "the file dialog" find_dialog
keys "$dialog" Return
saved() { [[ -s "$work/fin-world-000000.png" ]]; }
wait_for 20 "fin-world-000000.png" saved
# A PNG's signature, then its header's width and height (4 bytes each, big-endian).
header=$(od -An -tx1 -N24 "$work/fin-world-000000.png" | tr -d ' \n')
[[ "$header" == 89504e470d0a1a0a0000000d49484452000001c2000001c2 ]] ||
  fail "the saved picture is not a 450 x 450 PNG (header $header)"

# While the run goes: Ctrl+G starts it, Ctrl+S in the raster opens the dialog
# from within the display actions (the run waits for it), Return saves the
# picture of the tick shown.
keys "$control" ctrl+g
running() { [[ "$(xdotool getwindowname "$control" 2>/dev/null)" =~ ^[0-9]+$ ]] && (($(xdotool getwindowname "$control") > 5)); }
wait_for 20 "the run to go past tick 5" running
keys "$raster" ctrl+s
wait_for 20 "the file dialog while running" find_dialog
keys "$dialog" Return
second() { compgen -G "$work/fin-world-*.png" | grep -v 'fin-world-000000.png' >/dev/null; }
wait_for 20 "a second picture" second

keys "$control" ctrl+q
exited() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 20 "the program to end" exited
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "exit status $status after Ctrl+Q"
[[ ! -s "$work/stdout" ]] || fail "the program wrote to standard output"
[[ ! -s "$work/stderr" ]] || fail "the program wrote to standard error"
echo "ok: Ctrl+N ran tick 0, Ctrl+S and Return saved fin-world-000000.png and one while running, Ctrl+Q ended with status 0"
