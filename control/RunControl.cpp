/*
 * Maps states and requests to string literals, so the returned views stay valid for the whole
 * program.
 */
#include "control/RunControl.h"

namespace control {

std::string_view controlRequestName(ControlRequest request) {
  switch (request) {
    case ControlRequest::Start: return "Start";
    case ControlRequest::Stop: return "Stop";
    case ControlRequest::Next: return "Next";
    case ControlRequest::Save: return "Save";
    case ControlRequest::Quit: return "Quit";
  }
  // Reached only by a value outside the enumerators; without a default, compilers can warn of an
  // unnamed one.
  return "";
}

std::string_view controlStateName(ControlState state) {
  switch (state) {
    case ControlState::Stopped: return "stopped";
    case ControlState::Running: return "running";
    case ControlState::NextTick: return "next-tick";
    case ControlState::Quitting: return "quitting";
  }
  return "";
}

}  // namespace control
