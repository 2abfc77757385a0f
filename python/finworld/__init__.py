"""finworld: the model of finworld-batch and the sweeps of finworld-sweep in Python.

    import finworld
    model = finworld.Model(seed=7, numMenAgents=100)
    frame = model.run(200)          # the rows of finworld-batch --csv, as a DataFrame
    model.field                     # read-only int32 view, shape (worldYSize, worldXSize)
    result = finworld.sweep({"bef": [0.5, 0.7]}, ticks=100, replicates=3)
    result.runs, result.ticks, result.manifest
    points = finworld.design("sobol:64", {"eps": (0.01, 0.1)})    # finworld-sweep --sample's points
    finworld.sensitivity("sobol:64", {"eps": (0.01, 0.1)}, outcomes)  # its --analyze indices
"""
from ._finworld import BUILD_ID, DEFAULT_SEED, DEFAULT_ZOOM, PARAMETERS, Model, ModelError
from .designs import design, sensitivity
from .sweeps import SweepResult, read_sweep, sweep, sweep_program

__all__ = ["BUILD_ID", "DEFAULT_SEED", "DEFAULT_ZOOM", "PARAMETERS", "Model", "ModelError", "SweepResult", "design",
           "read_sweep", "sensitivity", "sweep", "sweep_program"]
