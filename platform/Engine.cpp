/*
 * Takes the entry with the smallest key off the queue, moves the clock to its tick and performs
 * its actions one per loop pass, so that a halt or end is seen between them. A halted entry stays
 * in current_, and the next drive() resumes it before looking at the queue or the bound.
 */
#include "platform/Engine.h"

#include "platform/ActionGroup.h"
#include "platform/Errors.h"

namespace platform {

void Engine::place(Tick tick, const ActivationPath& path, uint64_t rank, Action* action, Source* source) {
  if (tick < now_) {
    raiseError(kInvalidArgument, format("An action cannot be placed at tick %llu, before the current tick %llu\n",
                                        static_cast<unsigned long long>(tick), static_cast<unsigned long long>(now_)));
  }
  // An entry already queued under the same key is replaced.
  queue_[Key{tick, path, rank}] = Entry{action, source};
}

void Engine::flatten(Action* action, std::vector<Action*>& steps) {
  if (auto* group = dynamic_cast<ActionGroup*>(action)) {
    for (size_t i = 0; i < group->getCount(); ++i) flatten(&group->atOffset(i), steps);
  } else {
    steps.push_back(action);
  }
}

void Engine::run() { drive(false, 0); }

void Engine::advanceUntil(Tick tick) { drive(true, tick); }

void Engine::drive(bool bounded, Tick limit) {
  halted_ = false;
  running_ = true;
  while (!halted_ && !ended_) {
    if (!current_) {
      if (queue_.empty()) break;
      auto first = queue_.begin();
      // The limit is exclusive: advanceUntil(10) leaves an entry at tick 10 queued, and the clock
      // stays at the last entry started.
      if (bounded && first->first.tick >= limit) break;
      const Key key = first->first;
      const Entry entry = first->second;
      queue_.erase(first);
      now_ = key.tick;
      current_ = std::make_unique<Current>(Current{entry, key.rank, {}, 0});
      flatten(entry.action, current_->steps);
      if (entry.source) entry.source->fired(key.tick, key.rank, entry.action);
    }
    if (current_->next < current_->steps.size()) current_->steps[current_->next++]->perform();
    // Holds at once for an empty group, so finished() still follows fired().
    if (current_->next >= current_->steps.size()) {
      const std::unique_ptr<Current> done = std::move(current_);
      if (done->entry.source) done->entry.source->finished(done->rank, done->entry.action);
    }
  }
  running_ = false;
}

}  // namespace platform
