// finworld.ModelError: what the model refuses (a parameter set it cannot
// build, a checkpoint it cannot resume), with the model's own message.
#include <pybind11/pybind11.h>

#include "platform/Errors.h"
#include "python/Bindings.h"

namespace finpython {

void bindErrors(pybind11::module_& module) {
  pybind11::register_exception<platform::RaisedError>(module, "ModelError", PyExc_ValueError);
}

}  // namespace finpython
