#!/usr/bin/env bash
# Measures finworld-sweep at scale on this machine: a local sweep of
# FINWORLD_MEASURE_RUNS runs (default 100000) of 10 ticks on a small world
# against a sweep of 1000 of the same runs, as
#   wall time per run (and the ratio of the large sweep's to the small one's),
#   the peak resident size of the sweep process itself (VmHWM, sampled while it
#     runs; its workers are separate processes),
#   the disk use of DIR and of DIR/work and the number of entries in the
#     largest folder of DIR/work,
#   the time to read ticks.csv with pandas in chunks of 10^6 rows.
# Both sweeps run in FINWORLD_MEASURE_DIR (default a fresh folder under /tmp),
# removed at the end unless FINWORLD_MEASURE_KEEP is set.
#
#   make build && tools/measure-sweep.sh
set -euo pipefail
build="${FINWORLD_BUILD_DIR:-build}"
runs="${FINWORLD_MEASURE_RUNS:-100000}"
work="${FINWORLD_MEASURE_DIR:-$(mktemp -d)}"
[ -n "${FINWORLD_MEASURE_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
world=(--set=worldXSize=12 --set=worldYSize=12 --set=numMenAgents=6 --set=numFemAgents=6 --ticks=10 --quiet)

calc() { awk "BEGIN { print $1 }"; }

# measure N: runs a sweep of N runs into $work/sweep-N; prints "seconds peak_kib".
measure() {
  local n="$1" out="$work/sweep-$1" peak=0 hwm start end
  start=$(date +%s.%N)
  "$build/finworld-sweep" "${world[@]}" --replicates="$n" --out="$out" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    sleep 0.2
  done
  wait "$pid"
  end=$(date +%s.%N)
  echo "$(calc "$end - $start") $peak"
}

largest_folder() {
  find "$1" -type d | while read -r d; do echo "$(find "$d" -mindepth 1 -maxdepth 1 | wc -l)"; done | sort -n | tail -1
}

read -r small_seconds small_peak < <(measure 1000)
read -r large_seconds large_peak < <(measure "$runs")
small_per_run=$(calc "$small_seconds / 1000")
large_per_run=$(calc "$large_seconds / $runs")
printf 'runs            wall s   per run ms   sweep peak KiB   DIR KiB   work KiB   largest work folder\n'
for n in 1000 "$runs"; do
  if [ "$n" = 1000 ]; then s=$small_seconds; p=$small_peak; r=$small_per_run; else s=$large_seconds; p=$large_peak; r=$large_per_run; fi
  printf '%-15s %-8.1f %-12.3f %-16s %-9s %-10s %s\n' "$n" "$s" "$(calc "$r * 1000")" "$p" \
    "$(du -sk "$work/sweep-$n" | cut -f1)" "$(du -sk "$work/sweep-$n/work" | cut -f1)" \
    "$(largest_folder "$work/sweep-$n/work")"
done
printf 'per-run time, %s runs against 1000: %.2f\n' "$runs" "$(calc "$large_per_run / $small_per_run")"
printf 'sweep peak resident size, %s runs against 1000: %.2f\n' "$runs" "$(calc "$large_peak / $small_peak")"
/usr/bin/python3 - "$work/sweep-$runs/ticks.csv" <<'EOF'
import sys, time
import pandas
start = time.perf_counter()
rows = sum(len(chunk) for chunk in pandas.read_csv(sys.argv[1], chunksize=10**6))
print(f"pandas read_csv in chunks of 10^6 rows: {rows} rows in {time.perf_counter() - start:.2f} s")
EOF
