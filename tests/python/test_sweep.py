"""finworld.sweep on each backend against finworld-sweep, and reals that pandas reads back."""
import os
import tempfile

import pandas as pd
import pytest

import finworld
from conftest import run_program
from slurm_cluster import SlurmCluster

DESIGN = {"bef": [0.5, 0.7, 0.9], "numMenAgents": [20, 60, 35], "eps": [0.05, 0.1, 0.3]}
TICKS = 30


def sweep_program(folder, design, *words):
    """finworld-sweep itself on a design given as a DataFrame written by pandas."""
    path = os.path.join(folder, "design.csv")
    pd.DataFrame(design).to_csv(path, index=False)
    out = os.path.join(folder, "program")
    done = run_program("finworld-sweep", "--design=" + path, "--out=" + out, "--quiet", *words, check=False)
    assert done.returncode in (0, 2), done.stderr
    return finworld.read_sweep(out)


def assert_same_sweep(mine, theirs):
    pd.testing.assert_frame_equal(mine.runs, theirs.runs, check_exact=True)
    pd.testing.assert_frame_equal(mine.ticks, theirs.ticks, check_exact=True)
    which = ["run", "seed", "status", "error"]
    pd.testing.assert_frame_equal(mine.details[which], theirs.details[which], check_exact=True)
    assert mine.manifest["design"]["runs"] == theirs.manifest["design"]["runs"]


@pytest.mark.parametrize("backend", ["threads", "process"])
def test_a_sweep_equals_finworld_sweep(folder, backend):
    theirs = sweep_program(folder, DESIGN, "--ticks=%d" % TICKS, "--replicates=2", "--seed=1000", "--jobs=2")
    mine = finworld.sweep(DESIGN, ticks=TICKS, replicates=2, seed=1000, jobs=2, backend=backend)
    assert_same_sweep(mine, theirs)
    assert mine.manifest["backend"] == {"threads": "threads", "process": "local"}[backend]
    # Replicates next to each other, seeds from the sweep's rule.
    assert mine.runs.seed.tolist() == list(range(1000, 1006))
    assert mine.runs.bef.tolist() == [0.5, 0.5, 0.7, 0.7, 0.9, 0.9]
    assert (mine.runs.status == "ok").all() and len(mine.ticks) == 6 * TICKS


def test_a_kept_folders_ticks_are_read_when_first_asked_for(folder, monkeypatch):
    out = os.path.join(folder, "kept")
    finworld.sweep(None, ticks=5, replicates=2, out=out)
    read = []
    real = pd.read_csv
    monkeypatch.setattr(pd, "read_csv", lambda path, **options: read.append(os.path.basename(path)) or real(path, **options))
    result = finworld.read_sweep(out)
    assert "ticks.csv" not in read
    assert len(result.ticks) == 10 and read.count("ticks.csv") == 1
    assert len(result.ticks) == 10 and read.count("ticks.csv") == 1  # once
    assert result.ticks_path == os.path.join(out, "ticks.csv")
    # Without a folder to keep, every table is read before the temporary folder goes.
    assert len(finworld.sweep(None, ticks=5, replicates=2).ticks) == 10


def test_a_design_may_be_a_frame_give_seeds_and_keep_its_folder(folder):
    design = pd.DataFrame({"seed": [5, 9], "worldXSize": [20, 30], "delt": [0.5, 1.0]})
    out = os.path.join(folder, "kept")
    kept = finworld.sweep(design, ticks=10, threads=2, out=out, states=True)
    assert kept.runs.seed.tolist() == [5, 9]
    assert os.path.exists(os.path.join(out, "states", "run-000001.state"))
    # Each run equals a Model of its seed and parameters.
    model = finworld.Model(seed=9, worldXSize=30, delt=1.0)
    rows = model.run(10)
    mine = kept.ticks[kept.ticks.run == 1].drop(columns="run").reset_index(drop=True)
    pd.testing.assert_frame_equal(mine, rows, check_exact=True)
    with open(os.path.join(out, "states", "run-000001.state")) as state:
        assert state.read() == model.state_text()
    defaults = finworld.sweep(None, ticks=5, replicates=2)
    assert len(defaults.runs) == 2 and defaults.runs.seed.tolist() == [finworld.DEFAULT_SEED, finworld.DEFAULT_SEED + 1]


@pytest.mark.parametrize("backend", ["threads", "process"])
def test_a_refused_run_fails_alone(backend):
    design = {"worldXSize": [20, 0, 25]}
    result = finworld.sweep(design, ticks=10, jobs=2, backend=backend)
    assert result.runs.status.tolist() == ["ok", "failed", "ok"]
    assert result.runs[result.runs.status == "failed"].final_field_sum.isna().all()
    assert "FinSpace was created with an invalid size" in result.details.error[1]
    assert result.details.error[0] == "" and result.details.error[2] == ""
    assert sorted(set(result.ticks.run)) == [0, 2]


def test_compressed_tables_read_as_the_plain_ones(folder):
    plain = finworld.sweep(DESIGN, ticks=TICKS, replicates=2, out=os.path.join(folder, "plain"))
    packed = finworld.sweep(DESIGN, ticks=TICKS, replicates=2, compress=True, out=os.path.join(folder, "packed"))
    assert os.path.exists(os.path.join(folder, "packed", "ticks.csv.gz"))
    assert not os.path.exists(os.path.join(folder, "packed", "ticks.csv"))
    pd.testing.assert_frame_equal(packed.ticks, plain.ticks, check_exact=True)
    summaries = [pd.read_csv(os.path.join(folder, name, table), float_precision="round_trip")
                 for name, table in (("plain", "summary.csv"), ("packed", "summary.csv.gz"))]
    pd.testing.assert_frame_equal(summaries[1], summaries[0], check_exact=True)
    # In chunks, as a table too large for the memory is read.
    chunks = pd.read_csv(os.path.join(folder, "packed", "ticks.csv.gz"), chunksize=7, float_precision="round_trip")
    pd.testing.assert_frame_equal(pd.concat(chunks, ignore_index=True), plain.ticks, check_exact=True)


SWEEP_REFUSALS = [
    ({"design": {"nosuch": [1]}}, finworld.ModelError, "nosuch"),
    ({"design": {"eps": [0.1, 0.2], "bef": [0.5]}}, ValueError, "column bef has 1 values"),
    ({"design": [1, 2]}, TypeError, "DataFrame or a dict"),
    ({"backend": "cloud"}, ValueError, "backend must be"),
    ({"replicates": 0}, finworld.ModelError, ""),
]


@pytest.mark.parametrize("arguments, kind, message", SWEEP_REFUSALS)
def test_refused_sweeps(arguments, kind, message):
    with pytest.raises(kind, match=message):
        finworld.sweep(**dict({"ticks": 5}, **arguments))


def test_reals_read_back_through_pandas_default_parser(folder):
    design = {"bef": [0.7, 0.1, 0.3], "mingam": [0.0001, 0.0002, 0.00015], "eps": [0.05, 0.07, 0.09]}
    out = os.path.join(folder, "reals")
    finworld.sweep(design, ticks=5, replicates=2, out=out)
    runs = pd.read_csv(os.path.join(out, "runs.csv"))
    assert len(runs[runs.bef == 0.7]) == 2 and len(runs[runs.mingam == 0.00015]) == 2
    for name, values in design.items():
        assert runs[name].tolist() == [v for v in values for _ in range(2)]
    # The design copy holds the same reals.
    plan = pd.read_csv(os.path.join(out, "work", "plan.csv"))
    assert plan.eps.tolist() == runs.eps.tolist() and plan.bef.tolist() == runs.bef.tolist()
    # A design written back with to_csv and swept again reproduces every run.
    again_file = os.path.join(folder, "again.csv")
    runs[["seed"] + list(design)].to_csv(again_file, index=False)
    again = finworld.sweep(pd.read_csv(again_file), ticks=5)
    numbering = ["run", "point", "replicate"]  # each row is a point of its own now
    pd.testing.assert_frame_equal(again.runs.drop(columns=numbering), runs.drop(columns=numbering), check_exact=True)


@pytest.fixture(scope="module")
def slurm():
    with tempfile.TemporaryDirectory(prefix="finworld-slurm-") as folder:
        cluster = SlurmCluster(folder)
        try:
            cluster.start()
            yield cluster
        finally:
            cluster.stop()


def test_a_slurm_sweep_equals_the_local_one(folder, slurm):
    local = finworld.sweep(DESIGN, ticks=TICKS, replicates=2, seed=77)
    on_slurm = finworld.sweep(DESIGN, ticks=TICKS, replicates=2, seed=77, backend="slurm",
                              out=os.path.join(folder, "slurm"))
    assert_same_sweep(on_slurm, local)
    assert on_slurm.manifest["backend"] == "slurm"
    refused = finworld.sweep({"worldXSize": [20, 0]}, ticks=10, backend="slurm", out=os.path.join(folder, "refused"))
    assert refused.runs.status.tolist() == ["ok", "failed"]
