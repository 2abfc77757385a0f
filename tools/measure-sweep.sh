#!/usr/bin/env bash
# Measures finworld-sweep at scale on this machine: a local sweep of
# FINWORLD_MEASURE_RUNS runs (default 100000) of 10 ticks on a small world
# against a sweep of 1000 of the same runs, and the large one again with
# --compress, as
#   wall time per run (and the ratio of the large sweep's to the small one's),
#   the peak resident size of the sweep process itself (VmHWM, sampled while it
#     runs; its workers are separate processes),
#   the disk use of DIR and of DIR/work after the sweep, and the most entries
#     seen in one folder of DIR/work while it ran (looked at every few seconds),
#   the time to read ticks.csv (and ticks.csv.gz) with pandas in chunks of 10^6 rows.
# The sweeps run FINWORLD_MEASURE_JOBS runs at once (default 4), in
# FINWORLD_MEASURE_DIR (default a fresh folder under /tmp), removed at the end
# unless FINWORLD_MEASURE_KEEP is set.
#
#   make build && tools/measure-sweep.sh
set -euo pipefail
build="${FINWORLD_BUILD_DIR:-build}"
runs="${FINWORLD_MEASURE_RUNS:-100000}"
jobs="${FINWORLD_MEASURE_JOBS:-4}"
work="${FINWORLD_MEASURE_DIR:-$(mktemp -d)}"
[ -n "${FINWORLD_MEASURE_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
world=(--set=worldXSize=12 --set=worldYSize=12 --set=numMenAgents=6 --set=numFemAgents=6 --ticks=10 --quiet)

calc() { awk "BEGIN { print $1 }"; }

# The most entries in one folder under $1.
largest_folder() {
  find "$1" -type d 2>/dev/null | while read -r d; do find "$d" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; done |
    sort -n | tail -1
}

# measure NAME N [OPTION...]: runs a sweep of N runs into $work/NAME; prints
# "seconds peak_kib most_entries".
measure() {
  local name="$1" n="$2" out="$work/$1" peak=0 most=0 hwm start end polls=0 entries
  shift 2
  start=$(date +%s.%N)
  "$build/finworld-sweep" "${world[@]}" --replicates="$n" --jobs="$jobs" "$@" --out="$out" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    # (if, not &&: a false test must not end the script under set -e)
    if [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ]; then peak=$hwm; fi
    if [ $((polls % 25)) -eq 10 ]; then
      # Folders removed while they are counted make find fail: not a failure of the measure.
      entries=$(largest_folder "$out/work" || true)
      if [ -n "$entries" ] && [ "$entries" -gt "$most" ]; then most=$entries; fi
    fi
    polls=$((polls + 1))
    sleep 0.2
  done
  wait "$pid"
  end=$(date +%s.%N)
  echo "$(calc "$end - $start") $peak $most"
}

read -r small_seconds small_peak small_most < <(measure small 1000)
read -r large_seconds large_peak large_most < <(measure large "$runs")
read -r packed_seconds packed_peak packed_most < <(measure packed "$runs" --compress)
printf 'sweep                wall s   per run ms   peak KiB   DIR KiB   work KiB   tables KiB   most entries in a work folder\n'
for row in "small 1000 $small_seconds $small_peak $small_most" "large $runs $large_seconds $large_peak $large_most" \
           "packed $runs $packed_seconds $packed_peak $packed_most"; do
  read -r name n s p m <<<"$row"
  dir_kib=$(du -sk "$work/$name" | cut -f1)
  work_kib=$(du -sk "$work/$name/work" | cut -f1)
  printf '%-20s %-8.1f %-12.3f %-10s %-9s %-10s %-12s %s\n' "$name ($n)" "$s" "$(calc "$s * 1000 / $n")" "$p" \
    "$dir_kib" "$work_kib" "$((dir_kib - work_kib))" "$m"
done
printf 'per-run time, %s runs against 1000: %.2f\n' "$runs" "$(calc "($large_seconds / $runs) / ($small_seconds / 1000)")"
printf 'sweep peak resident size, %s runs against 1000: %.2f\n' "$runs" "$(calc "$large_peak / $small_peak")"
printf 'disk use of DIR, --compress against plain: %.2f\n' \
  "$(calc "$(du -sk "$work/packed" | cut -f1) / $(du -sk "$work/large" | cut -f1)")"
printf 'disk use of DIR/work against the tables (plain): %.2f\n' \
  "$(calc "$(du -sk "$work/large/work" | cut -f1) / ($(du -sk "$work/large" | cut -f1) - $(du -sk "$work/large/work" | cut -f1))")"
/usr/bin/python3 - "$work/large/ticks.csv" "$work/packed/ticks.csv.gz" <<'PY'
import sys, time
import pandas
for path in sys.argv[1:]:
    start = time.perf_counter()
    rows = sum(len(chunk) for chunk in pandas.read_csv(path, chunksize=10**6))
    print(f"pandas read_csv of {path.rsplit('/', 1)[-1]} in chunks of 10^6 rows: {rows} rows in "
          f"{time.perf_counter() - start:.2f} s")
PY
