#pragma once
// The vocabulary of run control: the four control states and the five
// control requests, one per button of the control window.
#include <string_view>

namespace control {

enum class ControlState {
  Stopped,   // no tick is running; window events are served one at a time
  Running,   // the clock advances tick after tick
  NextTick,  // the tick in progress is completed, then the run stops
  Quitting,  // the run loop returns
};

// In the order of the control window's buttons, top to bottom.
enum class ControlRequest { Start, Stop, Next, Save, Quit };

inline constexpr ControlRequest kControlRequests[] = {ControlRequest::Start, ControlRequest::Stop,
                                                      ControlRequest::Next, ControlRequest::Save,
                                                      ControlRequest::Quit};

// "Start", "Stop", "Next", "Save", "Quit": the button labels.
std::string_view controlRequestName(ControlRequest request);
std::string_view controlStateName(ControlState state);

}  // namespace control
