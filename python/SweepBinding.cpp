// The C++ side of finworld.sweep (the rest is in finworld/__init__.py).
#include <pybind11/pybind11.h>

#include "python/Bindings.h"

namespace finpython {

void bindSweep(pybind11::module_& module) {
  module.attr("SWEEP_PROGRAM") = FINWORLD_SWEEP_PROGRAM;
}

}  // namespace finpython
