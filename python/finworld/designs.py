"""Sampled designs and their sensitivity analysis, made by finworld-sweep's own code.

    design = finworld.design("sobol:64", {"eps": (0.01, 0.1), "bem": (0.3, 0.7)})
    result = finworld.sweep(design, ticks=500, replicates=2)
    indices = finworld.sensitivity("sobol:64", {"eps": (0.01, 0.1), "bem": (0.3, 0.7)},
                                   result.runs["final_field_sum"], replicates=2)

The same sample, ranges and seeds give the runs and the indices that
finworld-sweep --sample ... --range ... and --analyze give.
"""
import pandas as pd

from . import _finworld


def _range_triples(ranges):
    triples = []
    for name, bounds in dict(ranges).items():
        low, high = bounds
        triples.append((name, low, high))
    return triples


def design(sample, ranges, sample_seed=_finworld.DEFAULT_SEED, **fixed):
    """The points of a sampled design as a DataFrame, one row per point (index
    `point`), one column per model parameter in the parameter table's order.

    sample: "lhs:N", "sobol:N" (Saltelli's N (k + 2) points) or
    "morris:R[:LEVELS]", as finworld-sweep --sample takes it. ranges: a dict
    NAME -> (LO, HI), in the order of --range. Parameters not ranged keep their
    defaults or the values given as keyword arguments (--set). Pass the frame
    to finworld.sweep with its replicates and seed to run it.
    """
    columns = _finworld._design_columns_of_sample(sample, _range_triples(ranges), list(fixed.items()), sample_seed)
    frame = pd.DataFrame(columns)
    frame.index.name = "point"
    return frame


def sensitivity(sample, ranges, outcomes, replicates=1, sample_seed=_finworld.DEFAULT_SEED, bootstrap=1000,
                seed=_finworld.DEFAULT_SEED):
    """Sobol first-order and total indices, or Morris mu, mu* and sigma, of an
    outcome per run, as finworld-sweep --analyze writes them to sensitivity.csv
    (columns method, parameter, measure, value, low, high; 95% bootstrap
    intervals of `bootstrap` resamples seeded with `seed`).

    outcomes: one value per run in design order, the `replicates` runs of a
    point next to each other (a sweep's runs.csv column); NaN or None for a
    run that failed. Replicates of a point are averaged first.
    """
    values = [None if value is None or value != value else float(value) for value in list(outcomes)]
    rows = _finworld._sensitivity_rows(sample, _range_triples(ranges), values, replicates, sample_seed, bootstrap, seed)
    return pd.DataFrame(rows, columns=["method", "parameter", "measure", "value", "low", "high"])
