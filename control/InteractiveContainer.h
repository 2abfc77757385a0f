#pragma once
// The interactive simulation container: a container of scheduled activity
// that also owns the control window, the first-in first-out queue of control
// requests and the delivery schedule that carries the requests out. The
// observer derives from it.
//
// A button never acts on the run: a press queues a request, and the delivery
// at the start of every tick (the first activity of the container) carries
// the queued requests out, so the run halts only at a tick boundary.
//
//   buildObjects();                   // control window "ProcCtrl"
//   enterStopped();                   // wait for "Start", "Next" or "Quit"
//   ... build the model and the displays ...
//   activateIn(nullptr);              // delivery first, at the current tick
//   ... activate the model and the display schedule inside ...
//   runLoop();                        // returns after "Quit"
//
// Window events are handled only in the stopped wait (one at a time, each
// waited for) and in servePendingEvents(), the last display action. No timer
// and no second thread drive the run.
#include <deque>
#include <functional>
#include <memory>
#include <string_view>

#include "control/RunControl.h"
#include "control/TickTitle.h"
#include "platform/Container.h"
#include "platform/ProbeRegistry.h"
#include "platform/Schedule.h"

namespace control {

class ControlWindow;

class InteractiveContainer : public platform::Container {
 public:
  InteractiveContainer();
  ~InteractiveContainer() override;
  InteractiveContainer(const InteractiveContainer&) = delete;
  InteractiveContainer& operator=(const InteractiveContainer&) = delete;

  std::string_view className() const override { return "InteractiveContainer"; }
  static void registerProbes(platform::ProbeRegistry& registry);

  // Show the current tick as the control window's title: the tick of the
  // latest delivery, handed to the window system at most once per refresh
  // of the control window's screen, and exact whenever the run is stopped.
  void setShowCurrentTime(bool on) { showCurrentTime_ = on; }
  bool getShowCurrentTime() const { return showCurrentTime_; }
  // The least time between two titles: the refresh interval of the control
  // window's screen, from buildObjects on, unless set here.
  void setTitleInterval(TickTitle::Clock::duration interval) {
    title_.setInterval(interval);
    titleIntervalSet_ = true;
  }
  const TickTitle& getTickTitle() const { return title_; }

  // Base step of the build: opens the control window, 120 x 180, tracked in
  // the geometry store under "panelWidget". A second call does nothing.
  virtual void buildObjects();
  // Base step: adds no actions.
  virtual void buildActions();
  // Activates the container (top level when `parent` is null), then the
  // delivery schedule inside it as its first activity, holding one delivery
  // at the current tick (0 for a fresh run).
  platform::Activity* activateIn(platform::Container* parent) override;

  // Outside a tick: the stopped wait, returning once the user leaves the
  // stopped state. Inside a running tick: halts the run and returns at once.
  void enterStopped();
  // Drives the activity until the state is quitting.
  void runLoop();
  // Handles every window event already waiting, without waiting for more
  // (the last display action).
  void servePendingEvents();

  // What a button press does: leaves the stopped state at once for "Start",
  // "Next" and "Quit", and queues the request. Pressed while a tick runs,
  // these three only queue, and the stopped wait that follows the tick ends
  // at once on them: a press is never held back until the next one.
  void press(ControlRequest request);

  ControlState getControlState() const { return state_; }
  const std::deque<ControlRequest>& getPendingRequests() const { return requests_; }
  ControlWindow* getControlWindow() const { return controlWindow_.get(); }
  platform::Schedule* getDeliverySchedule() const { return deliverySchedule_.get(); }

  // The close-at-once flag of the probe windows: on while stopped, off from
  // the delivery of "Start" on. The handler hears every change, and the
  // current value when it is set.
  bool getCloseAtOnce() const { return closeAtOnce_; }
  void setCloseAtOnceHandler(std::function<void(bool)> handler);

 private:
  void deliver();
  void halt();
  void setCloseAtOnce(bool on);
  void stoppedWait();
  void placeDelivery(platform::Tick tick);

  std::unique_ptr<ControlWindow> controlWindow_;
  std::deque<ControlRequest> requests_;
  std::unique_ptr<platform::Schedule> deliverySchedule_;
  ControlState state_ = ControlState::Stopped;
  bool closeAtOnce_ = true;
  bool showCurrentTime_ = false;
  TickTitle title_;
  bool titleIntervalSet_ = false;
  std::function<void(bool)> closeAtOnceHandler_;
};

}  // namespace control
