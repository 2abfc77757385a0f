"""Benchmarks of the Python module, each a ratio of two measurements taken alternately in one
run (the machine is shared: compare within a run, never across runs):

  run       a 1,000-tick default run from Python (Model().run(1000)) against the same run in
            finworld-bench's BM_SweepRun/0 (the model and its CSV rows in memory)
  sweep     finworld.sweep of 64 default runs x 1,000 ticks on the threads backend against
            finworld-sweep with the same --jobs (both write their folder)
  step      1,000 calls of step(1) against one step(1000)

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--rounds=5] [--jobs=N]

Each figure is the median over the rounds of (Python time) / (the other's time); in a round,
each side is the mean of as many repetitions as fill BM_SweepRun/0's minimum time (2 s), the two
sides of "sweep" and "step" taken in turn. Below 1 is faster than the other. --jobs defaults to
the cores; on a shared host give the cores that are free.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import time

import finworld

BUILD = os.environ.get("FINWORLD_BUILD_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))


def seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def mean_seconds(measure, at_least):
    """The mean of `measure()` (a time in seconds), taken until `at_least` seconds of it are
    measured, as Google Benchmark times a benchmark with that minimum time."""
    total, count = 0.0, 0
    while total < at_least:
        total += measure()
        count += 1
    return total / count


def ratio_in_turn(first, second, at_least):
    """The mean of `first()` over the mean of `second()` (times in seconds), taken in turn until
    each has measured `at_least` seconds, so that both see the same load."""
    totals, counts = [0.0, 0.0], [0, 0]
    while min(totals) < at_least:
        for side, measure in enumerate((first, second)):
            if totals[side] < at_least:
                totals[side] += measure()
                counts[side] += 1
    return (totals[0] / counts[0]) / (totals[1] / counts[1])


def sweep_run_seconds():
    """BM_SweepRun/0's time per run, in seconds, and the minimum time it ran for."""
    # Its registered name carries its settings (BM_SweepRun/0/min_time:2.000/real_time).
    done = subprocess.run([os.path.join(BUILD, "finworld-bench"), "--benchmark_filter=^BM_SweepRun/0/",
                           "--benchmark_format=json"], capture_output=True, text=True, check=True)
    found = json.loads(done.stdout)["benchmarks"]
    if len(found) != 1:
        raise RuntimeError("finworld-bench has %d benchmarks named BM_SweepRun/0" % len(found))
    run = found[0]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["real_time"] * scale, float(run["run_name"].split("min_time:")[1].split("/")[0])


def program_sweep(jobs):
    folder = tempfile.mkdtemp(prefix="finworld-bench-", dir=".")
    try:
        subprocess.run([os.path.join(BUILD, "finworld-sweep"), "--replicates=64", "--ticks=1000", "--quiet",
                        "--jobs=%d" % jobs, "--out=" + folder], check=True)
    finally:
        shutil.rmtree(folder)


def module_sweep(jobs):
    folder = tempfile.mkdtemp(prefix="finworld-bench-", dir=".")
    try:
        finworld.sweep(None, ticks=1000, replicates=64, jobs=jobs, backend="threads", out=folder + "/sweep")
    finally:
        shutil.rmtree(folder)


def step_seconds(calls, ticks):
    """The time of `calls` calls of step(ticks) on a fresh default model, the build left out."""
    model = finworld.Model()
    start = time.perf_counter()
    for _ in range(calls):
        model.step(ticks)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    arguments = parser.parse_args()
    ratios = {"run": [], "sweep": [], "step": []}
    for _ in range(arguments.rounds):
        program_run, at_least = sweep_run_seconds()
        ratios["run"].append(mean_seconds(lambda: seconds(lambda: finworld.Model().run(1000)), at_least) / program_run)
        ratios["sweep"].append(ratio_in_turn(lambda: seconds(lambda: module_sweep(arguments.jobs)),
                                             lambda: seconds(lambda: program_sweep(arguments.jobs)), at_least))
        ratios["step"].append(ratio_in_turn(lambda: step_seconds(1000, 1), lambda: step_seconds(1, 1000), at_least))
    for name, values in ratios.items():
        print("%-6s %.3f   (rounds: %s)" % (name, statistics.median(values), " ".join("%.3f" % v for v in values)))


if __name__ == "__main__":
    main()
