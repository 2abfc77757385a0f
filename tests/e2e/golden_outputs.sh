#!/usr/bin/env bash
# Every file format the headless programs write, pinned byte for byte on a
# small world: finworld-batch's CSV, state, checkpoint and PNG, a run resumed
# from a checkpoint, and a sweep's runs.csv, ticks.csv, summary.csv, state
# files, runs-details.csv and manifest (a failed run's rows included). The expected
# files are in tests/golden; FINWORLD_GOLDEN_WRITE=1 writes them instead.
set -euo pipefail
build="${FINWORLD_BUILD_DIR:?}"
golden="${FINWORLD_SOURCE_DIR:?}/tests/golden"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

world=(--seed=7 --set worldXSize=16 --set worldYSize=12 --set numMenAgents=9 --set numFemAgents=7
       --set eps=0.07 --set maxgam=0.002 --quiet)
"$build/finworld-batch" "${world[@]}" --ticks=25 --csv="$work/run.csv" --state="$work/run.state" \
  --checkpoint="$work/run.ckpt" --png="$work/run.png" --zoom=2 || fail "the batch run did not succeed"
"$build/finworld-batch" "${world[@]}" --ticks=10 --checkpoint="$work/part.ckpt" \
  || fail "the first part did not succeed"
"$build/finworld-batch" --quiet --resume="$work/part.ckpt" --ticks=25 --csv="$work/resumed.csv" \
  --state="$work/resumed.state" || fail "the resumed run did not succeed"
cmp -s "$work/run.state" "$work/resumed.state" || fail "the resumed run ends in another state"

# Run 2 and 3 have a world the model refuses: failed runs in the tables.
status=0
"$build/finworld-sweep" --quiet --seed=11 --vary=worldXSize=14,0 --vary=eps=0.05,0.1 --ticks=15 --states \
  --jobs=2 --vary=worldYSize=10 --out="$work/sweep" 2> "$work/sweep.err" || status=$?
if [ "$status" -ne 2 ]; then
  cat "$work/sweep.err" >&2
  fail "the sweep should end with status 2 (some runs failed), not $status"
fi
# The manifest without what differs from one sweep to the next (times, hosts,
# the version line, the build and the command line).
sed -E -e 's/"(started|finished|host|version|build)": "[^"]*"/"\1": "-"/g' -e 's/"seconds": [0-9.e+-]+/"seconds": 0/' \
  -e 's/"command": \[[^]]*\]/"command": []/' "$work/sweep/manifest.json" > "$work/manifest.json"
# Each run's details without its host and times.
sed -E 's/^([0-9]+,[0-9]+,[a-z]+),[^,]*,[^,]*,[^,]*,[^,]*,/\1,-,-,-,0,/' "$work/sweep/runs-details.csv" > "$work/runs-details.csv"
# The checkpoint without the build's id and the checksum over it (the resume
# above read the checksum).
sed -E -e 's/^build .*/build -/' -e '/^checksum /d' "$work/run.ckpt" > "$work/run-without-build.ckpt"

files=(run.csv run.state run-without-build.ckpt run.png resumed.csv sweep/runs.csv sweep/ticks.csv sweep/summary.csv
       sweep/states/run-000000.state sweep/states/run-000001.state manifest.json runs-details.csv)
for f in "${files[@]}"; do
  name="${f//\//-}"
  if [ -n "${FINWORLD_GOLDEN_WRITE:-}" ]; then
    cp "$work/$f" "$golden/$name"
  else
    cmp "$work/$f" "$golden/$name" || { diff "$golden/$name" "$work/$f" | head -20 >&2; fail "$f differs from tests/golden/$name"; }
  fi
done
echo "ok"
