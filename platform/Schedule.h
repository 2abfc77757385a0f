#pragma once
// A schedule of actions on the engine's clock, in one of two kinds:
//  - repeating: an interval in ticks and actions at offsets within each
//    period; activated at tick T0 it runs the action at offset o at
//    T0 + o, T0 + o + interval, ...
//  - one-shot: actions placed at absolute ticks, discarded once done.
// A schedule is activated once, inside a container; actions placed before
// that wait for the activation.
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Action.h"
#include "platform/Engine.h"
#include "platform/Object.h"

namespace platform {

class Container;

class Schedule final : public Object, public Engine::Source {
 public:
  std::string_view className() const override { return "Schedule"; }

  // An interval of 0 raises the error "> repeat interval must be greater than zero\n".
  static std::unique_ptr<Schedule> repeating(Tick interval);
  static std::unique_ptr<Schedule> oneShot();

  // Repeating schedules: `action` (not owned) at `offset` of every period.
  void atOffset(Tick offset, Action& action);
  // One-shot schedules: `action` (owned until done) at absolute `tick`.
  void atTick(Tick tick, std::unique_ptr<Action> action);

  void activateIn(Container& parent);
  bool isActivated() const { return engine_ != nullptr; }
  Tick getRepeatInterval() const { return interval_; }
  size_t pendingActions() const { return owned_.size(); }

  void fired(Tick tick, uint64_t rank, Action* action) override;
  void finished(uint64_t rank, Action* action) override;

 private:
  explicit Schedule(Tick interval) : interval_(interval) {}

  struct Placement {
    Tick when;
    Action* action;
    uint64_t rank;
  };

  Tick interval_;  // 0 for a one-shot schedule
  std::vector<Placement> waiting_;
  std::map<uint64_t, std::unique_ptr<Action>> owned_;
  uint64_t nextRank_ = 0;
  Engine* engine_ = nullptr;
  ActivationPath path_;
  Tick start_ = 0;
};

}  // namespace platform
