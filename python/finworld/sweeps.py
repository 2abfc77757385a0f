"""Sweeps of many runs from Python: finworld.sweep and finworld.read_sweep.

The design rules (each run's seed, replicates next to each other), the runs
and the tables are finworld-sweep's own: the threads backend runs its code in
this process, the process and Slurm backends run the program itself.
"""
import json
import os
import shutil
import signal
import subprocess
import tempfile

import pandas

from . import _finworld

__all__ = ["SweepResult", "read_sweep", "sweep", "sweep_program"]


class SweepResult:
    """A sweep's tables: runs, ticks and details (DataFrames of runs.csv, ticks.csv or
    ticks.csv.gz, and runs-details.csv: each run's host, times, Slurm job and task, and
    error) and manifest (the dict of manifest.json); directory is where they were read
    from.

    ticks, one row per run and tick, is read when it is first asked for, so a large
    sweep's result costs no memory for it until then; ticks_path names the file, for
    reading it in chunks (pandas.read_csv(result.ticks_path, chunksize=...))."""

    def __init__(self, runs, ticks, manifest, directory, details=None, ticks_path=None):
        self.runs = runs
        self._ticks = ticks
        self.ticks_path = ticks_path
        self.manifest = manifest
        self.directory = directory
        self.details = details

    @property
    def ticks(self):
        if self._ticks is None and self.ticks_path is not None:
            self._ticks = _read_table(self.ticks_path)
        return self._ticks

    def __repr__(self):
        return "<finworld.SweepResult of %d runs from %s>" % (len(self.runs), self.directory)


def _read_table(path, **options):
    # A .gz table is read through its compression, as pandas infers it from the name.
    return pandas.read_csv(path, float_precision="round_trip", **options)


def read_sweep(directory):
    """The tables of a sweep folder (finworld-sweep --out), every real read back
    to the very double that was written."""
    def table(name, **options):
        return _read_table(os.path.join(directory, name), **options)

    with open(os.path.join(directory, "manifest.json"), encoding="utf-8") as manifest:
        described = json.load(manifest)
    names = described.get("tables", {})
    details = names.get("details")
    return SweepResult(table(names.get("runs", "runs.csv")), None, described, directory,
                       table(details, dtype={"slurm_job": str, "slurm_task": str}, keep_default_na=False,
                             na_values={"seconds": [""]}) if details else None,
                       ticks_path=os.path.join(directory, names.get("ticks", "ticks.csv")))


def sweep_program():
    """The finworld-sweep the process and Slurm backends start: $FINWORLD_SWEEP_PROGRAM,
    else the one installed with this module (make install), else the one it was built with,
    else the first on PATH."""
    try:
        from ._installed import SWEEP_PROGRAM as installed
    except ImportError:
        installed = None
    for candidate in (os.environ.get("FINWORLD_SWEEP_PROGRAM"), installed, _finworld.SWEEP_PROGRAM):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    found = shutil.which("finworld-sweep")
    if found is None:
        raise FileNotFoundError("finworld-sweep is not where the module was built, nor on PATH")
    return found


def _design_columns(design):
    if isinstance(design, pandas.DataFrame):
        return [(str(name), design[name].tolist()) for name in design.columns]
    if isinstance(design, dict):
        return [(str(name), list(values)) for name, values in design.items()]
    raise TypeError("design must be a pandas DataFrame or a dict of lists, not %s" % type(design).__name__)


def _run_program(words):
    process = subprocess.Popen([sweep_program()] + words, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True)
    try:
        _, errors = process.communicate()
    except KeyboardInterrupt:
        # finworld-sweep stops its workers (or cancels its array) and removes their temporaries.
        process.send_signal(signal.SIGINT)
        process.wait()
        raise
    return process.returncode, errors.strip()


def sweep(design=None, ticks=100, replicates=1, seed=_finworld.DEFAULT_SEED, jobs=None, threads=1,
          backend="threads", out=None, states=False, slurm_args=None, compress=False):
    """Runs a design as finworld-sweep does and returns its tables (SweepResult).

    design: a DataFrame or a dict of lists, one column per parameter (and
    optionally seed), one row per point; None runs the defaults. Each point is
    repeated `replicates` times; run k gets seed 1 + (seed - 1 + k) mod 4294967295
    unless the design gives it one. jobs: runs at once (None: one per core);
    threads: the field update's threads per run. backend: "threads" (C++ threads
    of this process), "process" (finworld-sweep's worker processes) or "slurm"
    (one job array; slurm_args go to sbatch as finworld-sweep --slurm-args takes
    them). out: the sweep folder to keep, whose ticks table is read when first
    asked for (None: a temporary one, removed after reading every table). compress: ticks.csv.gz and summary.csv.gz instead of ticks.csv and
    summary.csv. A run the model refuses is a failed run; the others go on.
    """
    if backend not in ("threads", "process", "slurm"):
        raise ValueError("backend must be \"threads\", \"process\" or \"slurm\", not %r" % (backend,))
    words = ["--ticks=%d" % ticks, "--replicates=%d" % replicates, "--seed=%d" % seed, "--threads=%d" % threads,
             "--quiet"]
    if states:
        words.append("--states")
    if compress:
        words.append("--compress")
    if jobs is not None:
        words.append("--jobs=%d" % jobs)
    if backend == "slurm":
        words.append("--backend=slurm")
        if slurm_args:
            words.append("--slurm-args=" + slurm_args)
    folder = out if out is not None else tempfile.mkdtemp(prefix="finworld-sweep-")
    design_file = None
    try:
        if design is not None:
            handle, design_file = tempfile.mkstemp(prefix="finworld-design-", suffix=".csv")
            with os.fdopen(handle, "w", encoding="utf-8") as text:
                text.write(_finworld._design_csv(_design_columns(design)))
            words.append("--design=" + design_file)
        words.append("--out=" + folder)
        if backend == "threads":
            status, message = _finworld._sweep_on_threads(["finworld.sweep"] + words)
        else:
            status, message = _run_program(words)
        # 2: some runs failed, which the tables say.
        if status not in (0, 2):
            raise _finworld.ModelError(message or "the sweep ended with status %d" % status)
        result = read_sweep(folder)
        if out is None:
            result.ticks  # read now: the temporary folder goes below
        return result
    finally:
        if design_file is not None:
            os.unlink(design_file)
        if out is None:
            shutil.rmtree(folder, ignore_errors=True)
