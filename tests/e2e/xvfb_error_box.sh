#!/usr/bin/env bash
# The real program on a virtual X server, driven with real X input: a world
# width of 0, or a display period of 0, typed into the parameter windows,
# then "Start". The error it raises opens a message box titled with the
# condition's name; the program waits for the user to close it, then ends
# abnormally with the error's report, exactly, on standard error. Every wait
# polls with a time limit.
source "$(dirname "$0")/../support/x_session.sh"

# The window, how many Tabs from its first entry, the condition, its message.
cases=(
  "ModelSwarm|4|InvalidCombination|FinSpace was created with an invalid size"
  "ObserverSwarm|0|InvalidArgument|> repeat interval must be greater than zero"
)
for case in "${cases[@]}"; do
  IFS='|' read -r window tabs condition message <<<"$case"
  start_program
  parameters=
  found_parameters() { find_window "$window" && parameters=$found_window; }
  wait_for 30 "the window $window" found_parameters
  focus "$parameters"
  for ((i = 0; i < tabs; i++)); do xdotool key Tab; done
  xdotool type 0
  xdotool key Return
  press Start
  box=
  found_box() { find_window "$condition" && box=$found_window; }
  wait_for 20 "the message box $condition" found_box
  # The program waits for the box: it is still there a moment later.
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended before the box was closed"
  focus "$box"
  xdotool key Return
  wait_for 20 "the program to end" program_ended
  status=0
  wait "$program_pid" || status=$?
  program_pid=
  ((status == 128 + 6)) || fail "exit status $status after the error (an abort expected)"
  expected=$(printf '*** event raised for error: %s\n%s\n*** execution terminating due to error\n_' "$condition" "$message")
  printed=$(cat "$work/stderr"; echo _)
  [[ "$printed" == "$expected" ]] || fail "standard error held: $(cat "$work/stderr")"
  echo "ok: $window: the box $condition, then the report and the abort"
done
