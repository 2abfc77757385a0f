#!/usr/bin/env bash
# The real program on a virtual X server, driven with real X keys: Ctrl+N in
# the control window runs one tick (the -t title shows 0); Ctrl+S in "Fin
# World" opens the file dialog proposing fin-world-000000.png in the current
# folder, and Return saves the picture there; the same while the run goes
# (Ctrl+G); Ctrl+Q ends the program with
# status 0 and nothing on standard output or standard error. Every wait
# polls with a time limit.
source "$(dirname "$0")/../support/x_session.sh"

# The program's current folder, where the dialog proposes to save.
cd "$work"
start_program -t
keys() {
  local window=$1
  shift
  focus "$window"
  xdotool key --clearmodifiers "$@"
}

title_is ProcCtrl || fail "the control window's first title is '$(control_title)'"
keys "$control" ctrl+n
wait_for 20 "the title 0 after Ctrl+N" title_is 0

raster=
found_raster() { find_window 'Fin World' && raster=$found_window; }
wait_for 20 "the raster window" found_raster
keys "$raster" ctrl+s
dialog=
found_dialog() { find_window 'Save picture' && dialog=$found_window; }
wait_for 20 "the file dialog" found_dialog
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
running() { (($(shown_tick) > 5)); }
wait_for 20 "the run to go past tick 5" running
keys "$raster" ctrl+s
wait_for 20 "the file dialog while running" found_dialog
keys "$dialog" Return
second() { compgen -G "$work/fin-world-*.png" | grep -v 'fin-world-000000.png' >/dev/null; }
wait_for 20 "a second picture" second

keys "$control" ctrl+q
expect_clean_exit "after Ctrl+Q"
[[ ! -s "$work/stderr" ]] || fail "the program wrote to standard error"
echo "ok: Ctrl+N ran tick 0, Ctrl+S and Return saved fin-world-000000.png and one while running, Ctrl+Q ended with status 0"
