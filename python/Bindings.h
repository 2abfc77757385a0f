#pragma once
// The parts of the Python module finworld, each adding its names to the
// module (Module.cpp calls them in this order): one file per part, so that a
// new part is one more file and one more line there.
#include <pybind11/pybind11.h>

namespace finpython {

// ModelError (a ValueError) for what the model or a reader refuses.
void bindErrors(pybind11::module_& module);
// PARAMETERS and Model.
void bindModel(pybind11::module_& module);
// The C++ side of finworld.sweep: the design rules and the threads backend.
void bindSweep(pybind11::module_& module);
// The C++ side of finworld.design and finworld.sensitivity: sampled designs
// and their analysis as finworld-sweep makes them.
void bindDesigns(pybind11::module_& module);

}  // namespace finpython
