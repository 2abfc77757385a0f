// finworld.ModelError: what the model refuses (a parameter set it cannot
// build, a checkpoint it cannot resume), with the model's own message.
#include <pybind11/pybind11.h>

#include "platform/Errors.h"
#include "python/Bindings.h"

namespace finpython {

void bindErrors(pybind11::module_& module) {
  // The exception carries the model's message alone, not its console report.
  static pybind11::exception<platform::RaisedError> modelError(module, "ModelError", PyExc_ValueError);
  pybind11::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const platform::RaisedError& e) {
      modelError(e.message().c_str());
    }
  });
}

}  // namespace finpython
