#include "control/InteractiveContainer.h"

#include <QScreen>
#include <QString>
#include <algorithm>

#include "control/ControlWindow.h"
#include "platform/Action.h"
#include "platform/Errors.h"
#include "platform/gui/GeometryStore.h"
#include "platform/gui/Windowing.h"

namespace control {

InteractiveContainer::InteractiveContainer()
    : title_([this](uint64_t tick) {
        if (controlWindow_) controlWindow_->setWindowTitle(QString::number(tick));
      }) {
  platform::registerProbesOnce<InteractiveContainer>();
}

InteractiveContainer::~InteractiveContainer() = default;

void InteractiveContainer::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("InteractiveContainer")) return;
  platform::ClassProbeBuilder<InteractiveContainer> c("InteractiveContainer", "Container");
  registry.add(c.build());
}

void InteractiveContainer::buildObjects() {
  if (controlWindow_) return;
  controlWindow_ = std::make_unique<ControlWindow>([this](ControlRequest request) { press(request); });
  platform::gui::GeometryStore::instance().track(controlWindow_.get(), "panelWidget");
  // The recorded position applies; the size is always the same.
  controlWindow_->resize(ControlWindow::kWidth, ControlWindow::kHeight);
  controlWindow_->show();
  const QScreen* screen = controlWindow_->screen();
  if (screen != nullptr && !titleIntervalSet_) title_.setInterval(TickTitle::intervalForRefreshRate(screen->refreshRate()));
}

void InteractiveContainer::buildActions() {}

platform::Activity* InteractiveContainer::activateIn(platform::Container* parent) {
  platform::Activity* activity = Container::activateIn(parent);
  deliverySchedule_ = platform::Schedule::oneShot();
  deliverySchedule_->activateIn(*this);
  placeDelivery(activity->getCurrentTime());
  return activity;
}

void InteractiveContainer::placeDelivery(platform::Tick tick) {
  deliverySchedule_->atTick(tick, platform::callback([this] { deliver(); }));
}

namespace {

// "Start", "Next" and "Quit" end a stopped wait; "Stop" and "Save" wait in the
// queue for a delivery.
bool endsStoppedWait(ControlRequest request) {
  return request != ControlRequest::Stop && request != ControlRequest::Save;
}

}  // namespace

void InteractiveContainer::press(ControlRequest request) {
  if (state_ == ControlState::Stopped && endsStoppedWait(request)) state_ = ControlState::Running;
  requests_.push_back(request);
}

void InteractiveContainer::deliver() {
  platform::Activity* activity = getActivity();
  const platform::Tick now = activity->getCurrentTime();
  if (showCurrentTime_) title_.tick(now);
  while (!requests_.empty()) {
    const ControlRequest request = requests_.front();
    requests_.pop_front();
    switch (request) {
      case ControlRequest::Stop:
        // Halts at the start of the next tick, before its delivery: this
        // tick is completed first.
        deliverySchedule_->atTick(now + 1, platform::callback([this] { halt(); }));
        break;
      case ControlRequest::Start:
        state_ = ControlState::Running;
        setCloseAtOnce(false);
        break;
      case ControlRequest::Next:
        activity->halt();
        state_ = ControlState::NextTick;
        break;
      case ControlRequest::Save:
        platform::gui::GeometryStore::instance().saveOpenWindows();
        break;
      case ControlRequest::Quit:
        activity->end();
        state_ = ControlState::Quitting;
        break;
    }
  }
  placeDelivery(now + 1);
}

void InteractiveContainer::halt() {
  setCloseAtOnce(true);
  getActivity()->halt();
  state_ = ControlState::Stopped;
}

void InteractiveContainer::setCloseAtOnce(bool on) {
  const bool changed = closeAtOnce_ != on;
  closeAtOnce_ = on;
  if (changed && closeAtOnceHandler_) closeAtOnceHandler_(on);
}

void InteractiveContainer::setCloseAtOnceHandler(std::function<void(bool)> handler) {
  closeAtOnceHandler_ = std::move(handler);
  if (closeAtOnceHandler_) closeAtOnceHandler_(closeAtOnce_);
}

void InteractiveContainer::enterStopped() {
  if (getActivity() && getEngine().isRunning()) {
    halt();
    return;
  }
  stoppedWait();
}

void InteractiveContainer::stoppedWait() {
  setCloseAtOnce(true);
  title_.flush();
  // A "Start", "Next" or "Quit" pressed while the last tick ran (a "Next"
  // pressed again before the tick of the previous one had ended, a "Start"
  // after a delivered "Stop") found the state not stopped and only queued. It
  // ends this wait as it would have ended a wait it had been pressed in:
  // otherwise it would lie in the queue until the next press, and the user's
  // press would be lost.
  const bool pressedWhileRunning = std::any_of(requests_.begin(), requests_.end(), endsStoppedWait);
  state_ = pressedWhileRunning ? ControlState::Running : ControlState::Stopped;
  while (state_ == ControlState::Stopped) platform::gui::waitForOneEvent();
}

void InteractiveContainer::runLoop() {
  platform::Activity* activity = getActivity();
  if (activity == nullptr) platform::raiseError(platform::kInvalidArgument, "The run loop needs an activated container\n");
  for (;;) {
    // Ended by any means, the activity can run no more.
    if (activity->isEnded()) state_ = ControlState::Quitting;
    switch (state_) {
      case ControlState::Running:
        activity->run();
        // Nothing left to run (cannot happen while deliveries repeat): wait
        // for the user rather than spin.
        if (state_ == ControlState::Running && !activity->isEnded() && getEngine().pendingEntries() == 0) {
          stoppedWait();
        }
        break;
      case ControlState::NextTick:
        activity->advanceUntil(activity->getCurrentTime() + 1);
        if (state_ != ControlState::Quitting) stoppedWait();
        break;
      case ControlState::Stopped:
        stoppedWait();
        break;
      case ControlState::Quitting:
        title_.flush();
        return;
    }
  }
}

void InteractiveContainer::servePendingEvents() { platform::gui::servePendingEvents(); }

}  // namespace control
