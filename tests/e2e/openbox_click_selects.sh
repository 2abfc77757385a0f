#!/usr/bin/env bash
# The real program under a window manager (openbox) on a virtual X server,
# driven with real X input: while the control window is active, a click into
# the model's first parameter entry (numMenAgents, showing 50, the focus of
# its window) activates the model's window and selects the entry's whole
# text, as a click into an active window does; "abc" typed then replaces it,
# and Return stores exactly "abc", which holds no number: the one scanning
# warning names "abc" (an appended "50abc" would store 50 and warn about
# "e"). The same click once the window is active: Tab has moved the focus on
# to the next entry, so that the click gives the entry the focus again (a
# click into the entry that has the focus only places the cursor). That click
# lands beside the first one: at the same spot soon after, it would be a
# double click, which selects the word under the pointer whatever the focus
# did. Every wait polls with a time limit.
x_window_manager=openbox
source "$(dirname "$0")/../support/x_session.sh"

start_program
model=
found_model() { find_window ModelSwarm && model=$found_window; }
wait_for 30 "the model's parameter window" found_model

active_is() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$1" ]]; }
warnings() { grep -c "^\*\*\* event raised for warning" "$work/stderr" || true; }
# Two points of the first entry in the window's client area, 12 pixels
# apart: more than a double click's distance.
entry_y=50
for round in inactive active; do
  if [[ $round == inactive ]]; then
    focus "$control"
    wait_for 20 "the control window to be active" active_is "$control"
    entry_x=153
  else
    xdotool key Tab
    entry_x=165
  fi
  before=$(warnings)
  xdotool mousemove --window "$model" $entry_x $entry_y click --delay 0 1
  wait_for 20 "the model's window to be active" active_is "$model"
  xdotool type --delay 20 abc
  xdotool key Return
  warned() { (($(warnings) > before)); }
  wait_for 20 "the warning of the $round round" warned
  last=$(grep -E "Error scanning for value in string|only the number at the start" "$work/stderr" | tail -n 1)
  [[ "$last" == "Error scanning for value in string abc" ]] ||
    fail "a click into the $round window did not select the text: $last"
done

quit_program
echo "ok: a click into the inactive and the active window selected the entry's text; Return stored \"abc\""
