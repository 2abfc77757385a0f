#!/usr/bin/env bash
# The tests that start processes, signal them or drive an X server, run again and again at
# twice the core count in parallel while a busy loop runs on every core: on a busy machine they
# must pass every time. Not part of CI (it takes minutes and takes the whole machine).
#
#   tools/load-test.sh                          # the build in build/ (make build first)
#   FINWORLD_BUILD_DIR=build-x tools/load-test.sh
#   LOAD_TEST_REPEAT=50 LOAD_TEST_JOBS=8 tools/load-test.sh
#
# The tests: every end-to-end script (e2e.*) and every suite of a test source that forks,
# spawns, kills, waits for a child or has a death test. Each runs LOAD_TEST_REPEAT times (20)
# unless it fails first; the status is ctest's, non-zero on any failure. The busy loops end
# with the script, however it ends.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FINWORLD_BUILD_DIR:-$source_dir/build}
[[ -f "$build_dir/CTestTestfile.cmake" ]] || { echo "load-test: no build in $build_dir (make build)" >&2; exit 2; }
# The tests read it too: one absolute path, whatever the caller's folder.
build_dir=$(cd "$build_dir" && pwd)
export FINWORLD_BUILD_DIR=$build_dir
repeat=${LOAD_TEST_REPEAT:-20}
cores=$(nproc)
jobs=${LOAD_TEST_JOBS:-$((2 * cores))}

suites=$(grep -l -r -E '\b(fork|vfork|posix_spawnp?|execv[pe]?|kill|waitpid|QProcess)\s*[(:]|\b(EXPECT|ASSERT)_(DEATH|EXIT)\b' \
           --include='*.cpp' "$source_dir/tests" |
         xargs -r sed -n -E 's/^TEST(_F|_P)?\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*,.*/\2/p' | sort -u | paste -sd '|')
selection="^e2e\\.${suites:+|(^|/)($suites)\\.}"

busy=()
stop_busy_loops() {
  ((${#busy[@]})) || return 0
  kill "${busy[@]}" 2>/dev/null || true
  wait "${busy[@]}" 2>/dev/null || true
  busy=()
}
trap stop_busy_loops EXIT
trap 'exit 130' INT TERM
for ((i = 0; i < cores; i++)); do
  (trap - EXIT INT TERM; while :; do :; done) &
  busy+=($!)
done

count=$(ctest --test-dir "$build_dir" -N -R "$selection" | sed -n 's/^Total Tests: //p')
echo "load-test: $count tests, each up to $repeat times, $jobs at a time, $cores busy loops"
ctest --test-dir "$build_dir" -R "$selection" -j "$jobs" --repeat until-fail:"$repeat" --output-on-failure
