#pragma once
// What every call from Python into the model runs under, on the calling
// thread, for as long as the call lasts: the model's floating-point
// environment (platform/FloatingPointScope.h: the caller's x87 control word
// and MXCSR do not matter, and are given back on return), and errors raised
// by the model thrown as platform::RaisedError, which the module turns into
// finworld.ModelError (a ValueError) instead of ending the interpreter.
//
//   { ModelCall call; simulation.runTicks(10); }
#include "platform/Errors.h"
#include "platform/FloatingPointScope.h"

namespace finpython {

class ModelCall {
 private:
  platform::FloatingPointScope arithmetic_;
  platform::ScopedErrorPolicy errorsThrow_{platform::ErrorPolicy::Throw};
};

}  // namespace finpython
