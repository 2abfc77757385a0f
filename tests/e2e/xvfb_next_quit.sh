#!/usr/bin/env bash
# The real program on a virtual X server, driven with real X input: with -t,
# three presses of "Next" show the ticks 0, 1 and 2 as the control window's
# title; "Quit" then ends the program with status 0 and nothing on standard
# output or standard error. Every wait polls with a time limit.
source "$(dirname "$0")/../support/x_session.sh"

start_program -t

title_is ProcCtrl || fail "the control window's first title is '$(control_title)'"
for tick in 0 1 2; do
  press Next
  wait_for 20 "the title $tick" title_is "$tick"
done
# The run has stopped after tick 2: the title stays.
title_is 2 || fail "the run went on after the third Next"
find_window 'Fin World' || fail "no window 'Fin World'"

quit_program
[[ ! -s "$work/stderr" ]] || fail "the program wrote to standard error"
echo "ok: Next x3 showed 0, 1, 2; Quit ended with status 0 and no output"
