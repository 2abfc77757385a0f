# The frame of an end-to-end run of the real program on a virtual X server,
# driven with real X input; sourced by the tests/e2e/xvfb_*.sh scripts:
#
#   source "$(dirname "$0")/../support/x_session.sh"
#   start_program -t            # Xvfb, a clean user, then the program
#   ... find_window, press, wait_for, fail ...
#   quit_program                # "Quit", then status 0 and nothing on stdout
#
# Every wait polls with a time limit. The X server, the program and the work
# directory $work go when the script ends, however it ends.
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

# Starts the X server, then the program with the given options as a clean
# user: no saved window positions, no platform overrides. Its output goes to
# $work/stdout and $work/stderr; control holds the control window's id.
start_program() {
  # The server picks a free display itself and writes its number, a whole
  # line in one write, once it accepts connections. It goes to a file: a read
  # with a time limit on a pipe can be cut off after the first digit on a busy
  # machine, and then gives the number of another test's display, or none.
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 "the X server" display_written
  export DISPLAY=":$(<"$work/display")"

  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY ZELMO_INHIBIT_ARCHIVER_LOAD QT_LOGGING_RULES || true

  "$program" "$@" >"$work/stdout" 2>"$work/stderr" &
  program_pid=$!
  control=
  wait_for 30 "the control window" found_control
}
display_written() {
  kill -0 "$xvfb_pid" 2>/dev/null || fail "the X server ended: $(cat "$work/xvfb.log")"
  (($(wc -l <"$work/display") > 0))
}
found_control() { control=$(find_window ProcCtrl); [[ -n "$control" ]]; }

# The id of the first visible window of that name, or nothing.
find_window() {
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended early"
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

# The buttons fill the 120 x 180 control window in five equal rows: Start,
# Stop, Next, Save, Quit. Without a window manager other windows may lie on
# top, so the control window is raised before every press.
press() {
  local row
  case $1 in Start) row=0 ;; Stop) row=1 ;; Next) row=2 ;; Save) row=3 ;; Quit) row=4 ;; esac
  xdotool windowraise "$control"
  xdotool mousemove --window "$control" 60 $((row * 36 + 18)) click 1
}

# Presses "Quit": the program must end with status 0, with nothing on
# standard output. Standard error is the caller's to judge.
quit_program() {
  press Quit
  wait_for 20 "the program to end" program_ended
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  ((status == 0)) || fail "exit status $status after Quit"
  [[ ! -s "$work/stdout" ]] || fail "the program wrote to standard output"
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
