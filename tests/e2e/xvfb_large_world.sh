#!/usr/bin/env bash
# The real program on a virtual X server of 1024 x 768, driven with real X
# input: a world of 256 x 256 cells typed into the model's window opens its
# raster at zoom 2 (512 x 512, since zoom 3 would not fit the screen), and a
# world of 3000 x 3000 cells, too large even at zoom 1, opens a raster
# window within the screen that shows part of the world, scrolled. Every wait
# polls with a time limit.
x_screen=1024x768x24
source "$(dirname "$0")/../support/x_session.sh"

cases=("256 512 512" "3000 0 0")
for case in "${cases[@]}"; do
  read -r cells width height <<<"$case"
  start_program
  model=
  found_model() { find_window ModelSwarm && model=$found_window; }
  wait_for 30 "the model's parameter window" found_model
  focus "$model"
  # worldXSize and worldYSize are the fifth and sixth entries.
  xdotool key Tab Tab Tab Tab
  xdotool type "$cells"
  xdotool key Return Tab
  xdotool type "$cells"
  xdotool key Return
  press Start
  raster=
  found_raster() { find_window 'Fin World' && raster=$found_window; }
  wait_for 60 "the raster" found_raster
  shown_width=$(xwininfo -id "$raster" | awk '/Width:/ { print $2 }')
  shown_height=$(xwininfo -id "$raster" | awk '/Height:/ { print $2 }')
  if ((width > 0)); then
    ((shown_width == width && shown_height == height)) ||
      fail "the raster of $cells x $cells cells is $shown_width x $shown_height, not $width x $height"
  else
    ((shown_width <= 1024 && shown_height <= 768)) ||
      fail "the raster of $cells x $cells cells is $shown_width x $shown_height, larger than the screen"
  fi
  peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")
  # A window of the whole world at zoom 6 would take gigabytes.
  ((peak_kb < 1024 * 1024)) || fail "peak resident size ${peak_kb} kB"
  quit_program 60
  [[ ! -s "$work/stderr" ]] || fail "the program wrote to standard error"
  echo "ok: $cells x $cells cells: a raster of $shown_width x $shown_height, peak ${peak_kb} kB"
done
