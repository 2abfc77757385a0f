#!/usr/bin/env bash
# The real program under a window manager (openbox) on a virtual X server of
# 1024 x 768: every window of the program, its frame included, lies wholly on
# the screen and no two frames overlap, both for a user without saved places
# and for one whose saved places lie partly off the screen (the raster near
# the bottom right corner, the observer's window at the right edge) or where
# the control window would open (the histogram at the top left corner).
# Every wait polls with a time limit.
x_window_manager=openbox
x_screen=1024x768x24
source "$(dirname "$0")/../support/x_session.sh"

# Each window's frame as "left top right bottom" (right and bottom exclusive).
frames() {
  local id x y w h extents l r t b
  for id in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                                 /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
    [[ -n "$extents" ]] || return 1
    read -r l r t b <<<"$extents"
    echo "$((x - l)) $((y - t)) $((x + w + r)) $((y + h + b)) $(xdotool getwindowname "$id" | tr ' ' '_')"
  done
}
framed_all() { frames >"$work/frames" && (($(wc -l <"$work/frames") == 5)); }

check_places() {
  local what=$1 line l t r b name l2 t2 r2 b2 name2
  while read -r l t r b name; do
    ((l >= 0 && t >= 0 && r <= 1024 && b <= 768)) || fail "$what: $name's frame $l,$t to $r,$b is not on the screen"
    while read -r l2 t2 r2 b2 name2; do
      [[ "$name2" == "$name" ]] && continue
      ((r <= l2 || r2 <= l || b <= t2 || b2 <= t)) || fail "$what: the frames of $name and $name2 overlap"
    done <"$work/frames"
  done <"$work/frames"
}

run_case() {
  local what=$1
  start_program
  press Start
  histogram_shown() { find_window 'Menagent wealth distribution'; }
  wait_for 30 "the histogram" histogram_shown
  wait_for 20 "five framed windows" framed_all
  # The window manager may still move a window it just framed: the places
  # are read again until they stay.
  local before=
  settled() {
    framed_all || return 1
    local now
    now=$(cat "$work/frames")
    [[ "$now" == "$before" ]] && return 0
    before=$now
    sleep 0.2
    return 1
  }
  wait_for 20 "the windows to settle" settled
  check_places "$what"
  quit_program
  echo "ok: $what: $(tr '\n' ';' <"$work/frames")"
}

run_case "no saved places"

mkdir -p "$work/home"
cat >"$work/home/.zelmoArchiver" <<'STORE'
{"format": 1, "applications": {"finworld": {"default": {
  "worldRaster": {"x": 900, "y": 700},
  "probe_ObserverSwarm": {"x": 1000, "y": 100},
  "wealthHistogram": {"x": 0, "y": 0}}}}}
STORE
run_case "saved places off the screen and on the control window's"
