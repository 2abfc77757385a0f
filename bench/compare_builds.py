"""The programs of two build trees against each other (for example the usual position-independent
build against one configured with -DFINWORLD_POSITION_INDEPENDENT=OFF), each figure a ratio of
times taken in one run, the trees in turn (the machine is shared: compare within a run, never
across runs):

  BM_...         each benchmark of finworld-bench named below, from each tree's finworld-bench
  batch-run      a whole finworld-batch process: 1,000 default ticks with its CSV
  batch-resume   a finworld-batch process that resumes a default checkpoint and runs 100 ticks

    /usr/bin/python3 bench/compare_builds.py build build-other [--rounds=5]

Each figure is the median over the rounds of (the first tree's time) / (the second's): below 1
the first tree's programs are faster. In a round the trees go in turn (the benchmarks a whole
finworld-bench at a time, the processes one at a time), the one to go first alternating from
round to round.
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time

BENCHMARKS = [
    "BM_FieldStep/size:512/kernel:0",
    "BM_FieldStep/size:512/kernel:1",
    "BM_FieldStep/size:512/kernel:2",
    "BM_ModelTick/kernel:0",
    "BM_ModelTick/kernel:1",
    "BM_ModelTick/kernel:2",
    "BM_CheckpointWrite",
    "BM_CheckpointResume",
    "BM_SweepRun/0",
    "BM_SweepRun/1",
]
PROCESS_SECONDS = 2.0  # each process figure: runs until this much time is measured


def benchmark_times(tree):
    """Real time per iteration, in seconds, of each benchmark of BENCHMARKS the tree has."""
    pattern = "^(%s)(/|$)" % "|".join(BENCHMARKS)
    done = subprocess.run([os.path.join(tree, "finworld-bench"), "--benchmark_filter=" + pattern,
                           "--benchmark_format=json"], capture_output=True, text=True, check=True)
    times = {}
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for run in json.loads(done.stdout)["benchmarks"]:
        # A registered name carries its settings (BM_SweepRun/0/min_time:2.000/real_time).
        name = next((b for b in BENCHMARKS if run["run_name"] == b or run["run_name"].startswith(b + "/")), None)
        if name is not None and "error_occurred" not in run:
            times[name] = run["real_time"] * scale[run["time_unit"]]
    return times


def process_words(tree, folder):
    """The finworld-batch processes timed, by figure."""
    batch = os.path.join(tree, "finworld-batch")
    checkpoint = os.path.join(folder, "%d.ckpt" % abs(hash(os.path.abspath(tree))))
    # Each tree resumes its own checkpoint: a checkpoint holds the build that wrote it.
    if not os.path.exists(checkpoint):
        subprocess.run([batch, "--quiet", "--ticks=100", "--checkpoint=" + checkpoint], check=True)
    return {
        "batch-run": [batch, "--quiet", "--ticks=1000", "--csv=" + os.path.join(folder, "run.csv")],
        "batch-resume": [batch, "--quiet", "--resume=" + checkpoint, "--ticks=200",
                         "--csv=" + os.path.join(folder, "resumed.csv")],
    }


def process_times(order, folder):
    """Mean wall time of each process figure on each tree, one process of each tree in turn
    until each figure has PROCESS_SECONDS measured on every tree."""
    words = {tree: process_words(tree, folder) for tree in order}
    times = {tree: {} for tree in order}
    for figure in words[order[0]]:
        totals = {tree: 0.0 for tree in order}
        count = 0
        while min(totals.values()) < PROCESS_SECONDS:
            for tree in order:
                start = time.perf_counter()
                subprocess.run(words[tree][figure], check=True, stdout=subprocess.DEVNULL)
                totals[tree] += time.perf_counter() - start
            count += 1
        for tree in order:
            times[tree][figure] = totals[tree] / count
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    trees = [arguments.first, arguments.second]
    ratios = {}
    with tempfile.TemporaryDirectory(prefix="finworld-compare-") as folder:
        for round_number in range(arguments.rounds):
            times = {}
            order = trees if round_number % 2 == 0 else trees[::-1]
            for tree in order:
                times[tree] = benchmark_times(tree)
            for tree, figures in process_times(order, folder).items():
                times[tree].update(figures)
            for name in times[arguments.first]:
                if name in times[arguments.second]:
                    ratios.setdefault(name, []).append(times[arguments.first][name] / times[arguments.second][name])
    print("%s / %s" % (arguments.first, arguments.second))
    for name, values in ratios.items():
        print("%-34s %.3f   (rounds: %s)" % (name, statistics.median(values), " ".join("%.3f" % v for v in values)))


if __name__ == "__main__":
    main()
