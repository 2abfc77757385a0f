"""Benchmarks of the Python module, each a ratio of two measurements taken alternately in one
run (the machine is shared: compare within a run, never across runs):

  run       a 1,000-tick default run from Python (Model().run(1000)) against the same run in
            finworld-bench's BM_SweepRun/0 (the model and its CSV rows in memory)
  sweep     finworld.sweep of 64 default runs x 1,000 ticks on the threads backend against
            finworld-sweep with the same --jobs (both write their folder)
  step      1,000 calls of step(1) against one step(1000)

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--rounds=5] [--jobs=N]

Each figure is the median over the rounds of (Python time) / (the other's time).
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


def sweep_run_seconds():
    """BM_SweepRun/0's time per run, in seconds."""
    done = subprocess.run([os.path.join(BUILD, "finworld-bench"), "--benchmark_filter=^BM_SweepRun/0$",
                           "--benchmark_format=json", "--benchmark_min_time=1"], capture_output=True, text=True,
                          check=True)
    run = json.loads(done.stdout)["benchmarks"][0]
    assert run["time_unit"] == "ms"
    return run["real_time"] / 1e3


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
        python_run = min(seconds(lambda: finworld.Model().run(1000)) for _ in range(10))
        ratios["run"].append(python_run / sweep_run_seconds())
        ratios["sweep"].append(seconds(lambda: module_sweep(arguments.jobs)) /
                               seconds(lambda: program_sweep(arguments.jobs)))
        ratios["step"].append(min(step_seconds(1000, 1) for _ in range(5)) / min(step_seconds(1, 1000) for _ in range(5)))
    for name, values in ratios.items():
        print("%-6s %.3f   (rounds: %s)" % (name, statistics.median(values), " ".join("%.3f" % v for v in values)))


if __name__ == "__main__":
    main()
