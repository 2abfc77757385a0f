// The compiled part of the Python module finworld (finworld/_finworld); the
// package's __init__.py adds what is written in Python on top.
#include "platform/BuildId.h"
#include "python/Bindings.h"

PYBIND11_MODULE(_finworld, module) {
  module.doc() = "The finworld model, bit-identical to finworld-batch and finworld-sweep";
  // The programs' --version second line without its "build " word: a
  // checkpoint or a sweep folder goes between the module and the programs
  // only when the two ids are equal.
  module.attr("BUILD_ID") = platform::buildId();
  finpython::bindErrors(module);
  finpython::bindModel(module);
  finpython::bindSweep(module);
  finpython::bindDesigns(module);
}
