#!/usr/bin/env bash
# The real program on a virtual X server, driven with real X input: while the
# run goes at display period 1 (its ticks shown as the control window's title,
# -t), the user types "abc" into the model's first parameter entry, a key every
# 150 ms, and presses Return. The refreshes of every tick leave the typing
# alone, so Return stores exactly "abc", which holds no number: the one
# scanning warning names "abc". The run goes on; "Quit" ends it with status 0.
# Every wait polls with a time limit.
source "$(dirname "$0")/../support/x_session.sh"

start_program -t
model=
found_model() { find_window ModelSwarm && model=$found_window; }
wait_for 30 "the model's parameter window" found_model

past() { (($(shown_tick) >= $1)); }

press Start
wait_for 30 "the run to reach tick 5" past 5

# The model's window takes the keyboard; its first entry (numMenAgents) has
# the focus, its text wholly selected.
xdotool windowraise "$model"
xdotool windowfocus --sync "$model"
started=$(shown_tick)
xdotool type --delay 150 abc
typed=$(shown_tick)
((typed > started)) || fail "no tick ran while typing (ticks $started to $typed)"
xdotool key Return

warned() { grep -q "Error scanning for value in string" "$work/stderr"; }
wait_for 20 "the scanning warning" warned
grep -qx "Error scanning for value in string abc" "$work/stderr" ||
  fail "Return stored another text than the one typed"
after=$(shown_tick)
wait_for 20 "the run to go on" past $((after + 3))

quit_program
warnings=$(grep -c "^\*\*\* event raised for" "$work/stderr" || true)
((warnings == 1)) || fail "$warnings reports on standard error, one expected"
echo "ok: typed while ticks $started to $typed ran; Return stored exactly \"abc\"; the run went on"
