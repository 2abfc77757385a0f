#!/usr/bin/env bash
# The real program on a virtual X server with a random seed (-s): standard
# error holds one line, "finworld: seed N", as finworld-batch says its seed,
# and nothing else; Quit ends it with status 0. Every wait polls with a time
# limit.
source "$(dirname "$0")/../support/x_session.sh"

start_program -s
observer_shown() { find_window ObserverSwarm; }
wait_for 30 "the window ObserverSwarm" observer_shown
quit_program
grep -Eqx 'finworld: seed [1-9][0-9]*' "$work/stderr" || fail "no seed line on standard error"
(($(wc -l <"$work/stderr") == 1)) || fail "more than the seed line on standard error"
seed=$(sed 's/.* //' "$work/stderr")
((seed < 4294967296)) || fail "the seed $seed is no 32-bit number"
echo "ok: $(cat "$work/stderr")"
