#!/usr/bin/env bash
# Soak of finworld-batch: long runs whose memory must stay flat and whose end
# state must repeat exactly. Not part of CI (it takes minutes).
#
#   tools/soak.sh                 # builds into build/ when the tool is missing
#   FINWORLD_BUILD_DIR=build-x tools/soak.sh
#
# Two runs: 10^6 ticks at the defaults, and 10^4 ticks on a 512 x 512 world
# with 10^4 agents of each kind. Each is run to 10% and to 100% of its ticks
# under GNU time: the peak resident sizes must lie within 5% of each other.
# The full run is made twice: the two state files must be identical.
# Needs GNU time (Debian package "time").
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${FINWORLD_BUILD_DIR:-$source_dir/build}"
tool="$build_dir/finworld-batch"
gnu_time=/usr/bin/time
[ -x "$gnu_time" ] || { echo "soak: $gnu_time is missing (Debian package \"time\")" >&2; exit 2; }
if [ ! -x "$tool" ]; then
  cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build_dir" -j "$(nproc)" --target finworld-batch
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# Runs the tool with the given ticks and options; prints "seconds peak_kb".
measure() {
  local ticks=$1 state=$2
  shift 2
  "$gnu_time" -f '%e %M' -o "$work/time.txt" "$tool" --quiet --ticks="$ticks" --state="$state" "$@"
  cat "$work/time.txt"
}

soak() {
  local name=$1 ticks=$2
  shift 2
  local tenth=$((ticks / 10))
  read -r short_s short_kb < <(measure "$tenth" "$work/$name-tenth.txt" "$@")
  read -r full_s full_kb < <(measure "$ticks" "$work/$name-full.txt" "$@")
  read -r again_s again_kb < <(measure "$ticks" "$work/$name-again.txt" "$@")
  local growth
  growth=$(awk -v a="$short_kb" -v b="$full_kb" 'BEGIN { printf "%.2f", (b - a) * 100 / a }')
  local same=yes
  cmp -s "$work/$name-full.txt" "$work/$name-again.txt" || same=no
  printf '%-22s %9d ticks: %7.1f s, peak RSS %7d KiB at 10%%, %7d KiB at 100%% (%+.2f%%); %7.1f s again, same state: %s\n' \
    "$name" "$ticks" "$full_s" "$short_kb" "$full_kb" "$growth" "$again_s" "$same"
  if awk -v g="$growth" 'BEGIN { exit !(g > 5 || g < -5) }'; then
    echo "soak: $name: the peak resident size changed by more than 5%" >&2
    failed=1
  fi
  if [ "$same" != yes ]; then
    echo "soak: $name: two runs with the same seed ended in different states" >&2
    failed=1
  fi
}

soak defaults 1000000
soak "512x512, 10^4 agents" 10000 \
  --set worldXSize=512 --set worldYSize=512 --set numMenAgents=10000 --set numFemAgents=10000
exit "$failed"
