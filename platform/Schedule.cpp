/*
 * Holds actions until activation, then hands them to the engine, which reports back through fired
 * and finished. Until activateIn sets engine_, placements collect in waiting_; afterwards atOffset
 * and atTick place them directly. An interval_ of 0 marks the one-shot kind and decides how ticks
 * are read, whether fired places the action again and whether finished discards it.
 */
#include "platform/Schedule.h"

#include "platform/Container.h"
#include "platform/Errors.h"

namespace platform {

std::unique_ptr<Schedule> Schedule::repeating(Tick interval) {
  if (interval == 0) raiseError(kInvalidArgument, "> repeat interval must be greater than zero\n");
  return std::unique_ptr<Schedule>(new Schedule(interval));
}

std::unique_ptr<Schedule> Schedule::oneShot() { return std::unique_ptr<Schedule>(new Schedule(0)); }

void Schedule::atOffset(Tick offset, Action& action) {
  const Placement placement{offset, &action, nextRank_++};
  if (engine_) {
    // Joining a running schedule: the first tick of its period grid that is
    // not already past, so the clock never runs backwards.
    Tick when = start_ + offset;
    const Tick now = engine_->getCurrentTime();
    // Rounds the delay up to whole periods: with start_ 10, offset 2, interval 5 and now 20, tick
    // 12 is 8 late, so two periods are added and the action lands on 22.
    if (when < now) when += (now - when + interval_ - 1) / interval_ * interval_;
    engine_->place(when, path_, placement.rank, placement.action, this);
  } else {
    waiting_.push_back(placement);
  }
}

void Schedule::atTick(Tick tick, std::unique_ptr<Action> action) {
  const Placement placement{tick, action.get(), nextRank_++};
  // The placement took its raw pointer first, because action is null after this move.
  owned_[placement.rank] = std::move(action);
  if (engine_) {
    engine_->place(tick, path_, placement.rank, placement.action, this);
  } else {
    waiting_.push_back(placement);
  }
}

void Schedule::activateIn(Container& parent) {
  if (engine_) raiseError(kInvalidArgument, "A schedule can be activated only once\n");
  if (!parent.getActivity()) raiseError(kInvalidArgument, "Activation inside a container that is not active\n");
  engine_ = &parent.getEngine();
  path_ = parent.nextActivationPath();
  start_ = engine_->getCurrentTime();
  for (const Placement& placement : waiting_) {
    const Tick when = interval_ == 0 ? placement.when : start_ + placement.when;
    engine_->place(when, path_, placement.rank, placement.action, this);
  }
  waiting_.clear();
}

void Schedule::fired(Tick tick, uint64_t rank, Action* action) {
  if (interval_ != 0) engine_->place(tick + interval_, path_, rank, action, this);
}

void Schedule::finished(uint64_t rank, Action*) {
  // Erasing the rank destroys the action that atTick stored under it.
  if (interval_ == 0) owned_.erase(rank);
}

}  // namespace platform
