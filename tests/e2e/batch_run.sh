#!/usr/bin/env bash
# finworld-batch driven the way docs/finworld-batch.md shows it: outputs written, a run
# repeated exactly, a bad command line refused.
set -euo pipefail
tool="${FINWORLD_BUILD_DIR:?}/finworld-batch"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" --ticks=200 --png="$work/world.png" --csv="$work/run.csv" --state="$work/final.txt" \
  || fail "the default run did not succeed"
[ "$(wc -l < "$work/run.csv")" -eq 201 ] || fail "run.csv should hold a header and 200 rows"
[ "$(head -n 1 "$work/run.csv")" = "tick,females,field_sum,field_max,bin0,bin1,bin2,bin3,bin4,outliers" ] \
  || fail "unexpected CSV header"
[ "$(tail -n 1 "$work/run.csv" | cut -d, -f1,2)" = "199,50" ] || fail "last row should be tick 199 with 50 females"
[ "$(head -n 2 "$work/final.txt")" = "$(printf 'tick 200\nsize 75 75')" ] || fail "unexpected state header"
[ "$(head -c 8 "$work/world.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "world.png is no PNG"

# The same run again gives the same bytes.
"$tool" --ticks=200 --quiet --state="$work/again.txt"
cmp -s "$work/final.txt" "$work/again.txt" || fail "two runs with the same seed differ"

# The second example of docs/finworld-batch.md, CSV on standard output.
"$tool" --ticks=30 --set numMenAgents=200 --set worldXSize=120 --csv=- --quiet > "$work/stdout.csv"
[ "$(wc -l < "$work/stdout.csv")" -eq 31 ] || fail "--csv=- should print a header and 30 rows"

# A refused setting: status 64, the word named, no file written.
status=0
"$tool" --set numMenAgents=12abc --state="$work/never.txt" 2> "$work/err.txt" || status=$?
[ "$status" -eq 64 ] || fail "a partly numeric value should end with status 64, got $status"
grep -q "12abc" "$work/err.txt" || fail "the refusal should name the word"
[ ! -e "$work/never.txt" ] || fail "a refused command line wrote a file"

# The x87 field kernel forced by the environment gives the same final state; a
# kernel name the program does not know is refused and no file is written.
FINWORLD_FIELD_KERNEL=x87 "$tool" --ticks=200 --quiet --state="$work/x87.txt"
cmp -s "$work/final.txt" "$work/x87.txt" || fail "the x87 kernel's run differs from the default kernel's"
status=0
FINWORLD_FIELD_KERNEL=sse "$tool" --ticks=5 --state="$work/never.txt" 2> "$work/kernel.txt" || status=$?
[ "$status" -ne 0 ] || fail "an unknown field kernel should end the run"
grep -q "FINWORLD_FIELD_KERNEL=sse" "$work/kernel.txt" || fail "the refusal should name the setting"
[ ! -e "$work/never.txt" ] || fail "a refused kernel wrote a file"

echo "batch_run: ok"
