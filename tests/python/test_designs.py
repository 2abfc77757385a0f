"""finworld.design and finworld.sensitivity against finworld-sweep --sample and --analyze."""
import os

import pandas as pd
import pytest

import finworld
from conftest import run_program

RANGES = {"eps": (0.01, 0.1), "numMenAgents": (10, 60), "bem": (0.3, 0.7)}
SMALL = {"worldXSize": 12, "worldYSize": 12}


def range_words(ranges):
    return ["--range=%s=%s:%s" % (name, low, high) for name, (low, high) in ranges.items()]


def program_sweep(folder, sample, replicates, *words):
    out = os.path.join(folder, sample.replace(":", "-"))
    done = run_program("finworld-sweep", "--sample=" + sample, *range_words(RANGES), "--set=worldXSize=12",
                       "--set=worldYSize=12", "--ticks=8", "--replicates=%d" % replicates, "--jobs=2", "--quiet",
                       "--out=" + out, *words, check=False)
    assert done.returncode == 0, done.stderr
    return out


@pytest.mark.parametrize("sample", ["sobol:4", "morris:3:4", "lhs:5"])
def test_the_design_is_finworld_sweeps_and_sweeps_to_its_runs(folder, sample):
    out = program_sweep(folder, sample, 2, "--sample-seed=77")
    theirs = finworld.read_sweep(out)
    points = finworld.design(sample, RANGES, sample_seed=77, **SMALL)
    first = theirs.runs[theirs.runs.replicate == 0].reset_index(drop=True)
    assert len(points) == len(first)
    for parameter in finworld.PARAMETERS:
        assert points[parameter.name].tolist() == first[parameter.name].tolist(), parameter.name
    # Swept from Python with the same replicates and seed, the runs are the program's.
    mine = finworld.sweep(points, ticks=8, replicates=2, jobs=2)
    assert mine.runs.seed.tolist() == theirs.runs.seed.tolist()
    assert mine.runs.final_field_sum.tolist() == theirs.runs.final_field_sum.tolist()


@pytest.mark.parametrize("sample", ["sobol:4", "morris:3:4"])
def test_the_indices_are_finworld_sweep_analyzes(folder, sample):
    out = program_sweep(folder, sample, 2)
    done = run_program("finworld-sweep", "--analyze", "--out=" + out, "--outcome=field_sum@final", "--bootstrap=40",
                       check=False)
    assert done.returncode == 0, done.stderr
    theirs = pd.read_csv(os.path.join(out, "sensitivity.csv"), float_precision="round_trip").drop(columns="outcome")
    runs = finworld.read_sweep(out).runs
    mine = finworld.sensitivity(sample, RANGES, runs.final_field_sum, replicates=2, bootstrap=40)
    pd.testing.assert_frame_equal(mine, theirs, check_exact=True)
    # A failed run (NaN) leaves its whole group out, as the program does for a run with no result.
    holed = runs.final_field_sum.astype(float).tolist()
    holed[0] = holed[1] = float("nan")
    fewer = finworld.sensitivity(sample, RANGES, holed, replicates=2, bootstrap=40)
    assert len(fewer) == len(mine) and not fewer.value.equals(mine.value)


@pytest.mark.parametrize("call, words", [
    (lambda: finworld.design("grid:4", RANGES), "grid:4"),
    (lambda: finworld.design("sobol:4", {"nosuch": (0, 1)}), "nosuch"),
    (lambda: finworld.design("sobol:4", {"eps": (0.5, 0.1)}), "eps"),
    (lambda: finworld.design("sobol:4", RANGES, eps=0.2), "eps"),
    (lambda: finworld.sensitivity("sobol:4", RANGES, [1.0] * 3), "runs"),
])
def test_refusals_raise_the_sweeps_message(call, words):
    with pytest.raises(ValueError) as refused:
        call()
    assert words in str(refused.value)
