#!/usr/bin/env bash
# The real program on a virtual X server, driven with real X input: while the
# run goes at display period 1 (its ticks shown as the control window's title,
# -t), the user types "abc" into the model's first parameter entry, a key every
# 150 ms, and presses Return. The refreshes of every tick leave the typing
# alone, so Return stores exactly "abc", which holds no number: the one
# scanning warning names "abc". The run goes on; "Quit" ends it with status 0.
# Every wait polls with a time limit.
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

find_window() {  # name -> id of the first visible window of that name
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended early"
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
control=
found_control() { control=$(find_window ProcCtrl); [[ -n "$control" ]]; }
wait_for 30 "the control window" found_control
model=
found_model() { model=$(find_window ModelSwarm); [[ -n "$model" ]]; }
wait_for 30 "the model's parameter window" found_model

press() {
  local row
  case $1 in Start) row=0 ;; Stop) row=1 ;; Next) row=2 ;; Save) row=3 ;; Quit) row=4 ;; esac
  xdotool windowraise "$control"
  xdotool mousemove --window "$control" 60 $((row * 36 + 18)) click 1
}
tick() {  # the tick in the control window's title, or -1
  local title
  title=$(xdotool getwindowname "$control" 2>/dev/null || true)
  [[ "$title" =~ ^[0-9]+$ ]] && echo "$title" || echo -1
}
past() { (($(tick) >= $1)); }

press Start
wait_for 30 "the run to reach tick 5" past 5

# The model's window takes the keyboard; its first entry (numMenAgents) has
# the focus, its text wholly selected.
xdotool windowraise "$model"
xdotool windowfocus --sync "$model"
started=$(tick)
xdotool type --delay 150 abc
typed=$(tick)
((typed > started)) || fail "no tick ran while typing (ticks $started to $typed)"
xdotool key Return

warned() { grep -q "Error scanning for value in string" "$work/stderr"; }
wait_for 20 "the scanning warning" warned
grep -qx "Error scanning for value in string abc" "$work/stderr" ||
  fail "Return stored another text than the one typed"
after=$(tick)
wait_for 20 "the run to go on" past $((after + 3))

press Quit
exited() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 20 "the program to end" exited
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "exit status $status after Quit"
[[ ! -s "$work/stdout" ]] || fail "the program wrote to standard output"
warnings=$(grep -c "^\*\*\* event raised for" "$work/stderr" || true)
((warnings == 1)) || fail "$warnings reports on standard error, one expected"
echo "ok: typed while ticks $started to $typed ran; Return stored exactly \"abc\"; the run went on"
