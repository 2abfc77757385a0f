#!/usr/bin/env bash
# Measures a Slurm sweep larger than the cluster's MaxArraySize: on a private
# single-node cluster of MaxArraySize 1001 (the tests' own, started and
# stopped by the test; the sweep puts at most 1,000 tasks in an array),
# FINWORLD_MEASURE_RUNS runs (default 2500) of 10 ticks on a small world as one
# finworld-sweep --backend=slurm, whose tables must equal a local sweep's.
# Prints the number of arrays and the wall time of both sweeps. Needs the test
# packages (make test-deps) and root, as the Slurm tests do; slow (a Slurm task
# per run), so it is not part of the suite.
#
#   make build && tools/measure-slurm-sweep.sh
set -euo pipefail
build="${FINWORLD_BUILD_DIR:-build}"
FINWORLD_SLURM_SWEEP_RUNS="${FINWORLD_MEASURE_RUNS:-2500}" \
  "$build/tests/test_core" --gtest_also_run_disabled_tests \
  --gtest_filter='SlurmLargeSweep.DISABLED_ASweepOfSeveralArraysEqualsTheLocalSweep'
