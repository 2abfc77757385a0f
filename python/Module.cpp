// The compiled part of the Python module finworld (finworld/_finworld); the
// package's __init__.py adds what is written in Python on top.
#include "python/Bindings.h"

PYBIND11_MODULE(_finworld, module) {
  module.doc() = "The finworld model, bit-identical to finworld-batch and finworld-sweep";
  finpython::bindErrors(module);
  finpython::bindModel(module);
  finpython::bindSweep(module);
  finpython::bindDesigns(module);
}
