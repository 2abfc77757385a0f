# The frame of a run of the real program on a virtual X server, driven with
# real X input; sourced by the tests/e2e/xvfb_*.sh scripts and by the tools
# that drive the program (tools/display-rate.sh, tools/soak.sh):
#
#   source "$(dirname "$0")/../support/x_session.sh"
#   start_program -t            # Xvfb, a clean user, then the program
#   ... find_window, press, focus, wait_for, fail ...
#   quit_program                # "Quit", then status 0 and nothing on stdout
#
# Before start_program a script may
#   - set x_screen, the screen as WIDTHxHEIGHTxDEPTH (1024x768x24);
#   - put files into $work/home, the user's home (a window-geometry file,
#     say): start_program keeps what is there;
#   - export what the program should see besides; start_program sets
#     DISPLAY, HOME and XDG_RUNTIME_DIR and removes the platform overrides;
#   - change into the folder the program should start in;
#   - set fail_label, the word before a failure's message (FAIL);
#   - set x_window_manager=openbox to run the session under that window
#     manager (FINWORLD_WINDOW_MANAGER from the environment otherwise; none
#     when both are empty).
#
# The frame's own shell variables are work, build_dir, program, control,
# found_window, xvfb_pid, wm_pid, program_pid, x_screen, x_window_manager and
# fail_label; a script
# that sources it names its own otherwise.
#
# Every wait polls with a time limit. The X server, the program and the work
# directory $work go when the script ends, however it ends.
set -euo pipefail

build_dir=${FINWORLD_BUILD_DIR:?FINWORLD_BUILD_DIR must name the build directory}
program="$build_dir/finworld"
# Whole, since a script may change its folder before starting the program.
[[ "$program" == /* ]] || program="$PWD/$program"
[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }

x_screen=${x_screen:-1024x768x24}
fail_label=${fail_label:-FAIL}
x_window_manager=${x_window_manager:-${FINWORLD_WINDOW_MANAGER:-}}
work=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
cleanup() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null || true
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Prints the message, what the program and the X server wrote, and ends the
# script with status 1.
fail() {
  echo "$fail_label: $*" >&2
  for f in stdout stderr; do
    [[ -s "$work/$f" ]] && { echo "--- program $f:" >&2; cat "$work/$f" >&2; }
  done
  [[ -s "$work/xvfb.log" ]] && { echo "--- X server:" >&2; cat "$work/xvfb.log" >&2; }
  [[ -s "$work/wm.log" ]] && { echo "--- window manager:" >&2; cat "$work/wm.log" >&2; }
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

# Starts the X server (and the window manager), then the program with the
# given options as a clean user: no saved window positions but those put into
# $work/home, no platform overrides. Its output goes to $work/stdout and
# $work/stderr; control holds the control window's id. A script that runs the
# program again, once the first one has ended, calls it again: the X server
# and the window manager are started once per script.
start_program() {
  [[ -z "$xvfb_pid" ]] || { start_program_only "$@"; return; }
  local tool
  for tool in Xvfb xdotool xprop $x_window_manager; do
    command -v "$tool" >/dev/null || fail "$tool is needed"
  done
  # The server picks a free display itself and writes its number, a whole
  # line in one write, once it accepts connections. It goes to a file: a read
  # with a time limit on a pipe can be cut off after the first digit on a busy
  # machine, and then gives the number of another test's display, or none.
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$x_screen" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 "the X server" display_written
  export DISPLAY=":$(<"$work/display")"

  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY ZELMO_INHIBIT_ARCHIVER_LOAD QT_LOGGING_RULES || true
  [[ -z "$x_window_manager" ]] || start_window_manager
  start_program_only "$@"
}
start_program_only() {
  [[ -z "$program_pid" ]] || fail "the program is still running"
  "$program" "$@" >"$work/stdout" 2>"$work/stderr" &
  program_pid=$!
  control=
  wait_for 30 "the control window" found_control
}
# The window manager, with its packaged configuration; it has taken over once
# the root window names its check window.
start_window_manager() {
  "$x_window_manager" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wait_for 20 "the window manager" window_manager_running
}
window_manager_running() {
  kill -0 "$wm_pid" 2>/dev/null || fail "the window manager ended"
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
display_written() {
  kill -0 "$xvfb_pid" 2>/dev/null || fail "the X server ended"
  (($(wc -l <"$work/display") > 0))
}
found_control() { find_window ProcCtrl && control=$found_window; }
# The control window's title (with -t, the tick it shows), or nothing.
control_title() { xdotool getwindowname "$control" 2>/dev/null || true; }
title_is() { [[ "$(control_title)" == "$1" ]]; }
# The tick the control window's title shows, or -1 while it shows none.
shown_tick() {
  local title
  title=$(control_title)
  [[ "$title" =~ ^[0-9]+$ ]] && echo "$title" || echo -1
}

# True when a window of that name is visible; found_window then holds the first
# one's id. It runs in the script's own shell, not in a $(...), so that an
# early end of the program ends the script at once rather than only a
# subshell, leaving the wait around it to run to its limit.
found_window=
find_window() {
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended early"
  found_window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
  [[ -n "$found_window" ]]
}

# Raises the window and gives it the keyboard: without a window manager
# keys go to the window that has the input focus; a window manager is asked
# to activate it.
focus() {
  if [[ -n "$x_window_manager" ]]; then
    xdotool windowactivate --sync "$1"
  else
    xdotool windowraise "$1"
    xdotool windowfocus --sync "$1"
  fi
}

# The buttons fill the 120 x 180 control window in five equal rows: Start,
# Stop, Next, Save, Quit. Other windows may lie on top, so the control window
# is raised (activated, under a window manager) before every press.
press() {
  local row
  case $1 in Start) row=0 ;; Stop) row=1 ;; Next) row=2 ;; Save) row=3 ;; Quit) row=4 ;; esac
  if [[ -n "$x_window_manager" ]]; then
    xdotool windowactivate --sync "$control"
  else
    xdotool windowraise "$control"
  fi
  # No pause after the click (xdotool waits 100 ms by default): every press
  # is followed by a wait for what it does.
  xdotool mousemove --window "$control" 60 $((row * 36 + 18)) click --delay 0 1
}

# Presses "Quit": the program must end within `limit` seconds (20) with
# status 0, with nothing on standard output. Standard error is the caller's
# to judge.
quit_program() {
  press Quit
  expect_clean_exit "after Quit" "${1:-20}"
}

# The program, asked to end (`how`, for the message), must end within `limit`
# seconds (20) with status 0 and nothing on standard output.
expect_clean_exit() {
  local how=$1 limit=${2:-20}
  wait_for "$limit" "the program to end" program_ended
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  ((status == 0)) || fail "exit status $status $how"
  [[ ! -s "$work/stdout" ]] || fail "the program wrote to standard output"
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
