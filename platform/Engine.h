#pragma once
// The one clock of a run and its queue of due actions.
//
// Entries are ordered by (tick, activation path, rank): activities due on the
// same tick run in ascending order of activation (a path, so that a container
// activated inside another keeps its place), and within one schedule in the
// order its actions were placed. Each entry's actions run to completion
// before the next entry; halt and end take effect after the current action.
// There is no randomness and no thread.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/Action.h"

namespace platform {

using Tick = uint64_t;
using ActivationPath = std::vector<uint32_t>;

class Engine {
 public:
  // What the engine asks of a schedule when one of its entries comes due.
  class Source {
   public:
    virtual ~Source() = default;
    // Called as the entry starts; a repeating schedule places its next round.
    virtual void fired(Tick tick, uint64_t rank, Action* action) = 0;
    // Called once the entry's last action has run; a one-shot schedule drops it.
    virtual void finished(uint64_t rank, Action* action) = 0;
  };

  void place(Tick tick, const ActivationPath& path, uint64_t rank, Action* action, Source* source);

  // Runs due entries until halted or ended, or until nothing is left.
  void run();
  // Runs every entry due before `tick`, unless halted or ended first.
  void advanceUntil(Tick tick);
  void halt() { halted_ = true; }
  void end() { ended_ = true; }
  bool isEnded() const { return ended_; }
  bool isRunning() const { return running_; }
  Tick getCurrentTime() const { return now_; }
  size_t pendingEntries() const { return queue_.size(); }

 private:
  struct Key {
    Tick tick;
    ActivationPath path;
    uint64_t rank;
    bool operator<(const Key& other) const {
      if (tick != other.tick) return tick < other.tick;
      if (path != other.path) return path < other.path;
      return rank < other.rank;
    }
  };
  struct Entry {
    Action* action;
    Source* source;
  };
  struct Current {
    Entry entry;
    uint64_t rank;
    std::vector<Action*> steps;
    size_t next = 0;
  };

  void drive(bool bounded, Tick limit);
  static void flatten(Action* action, std::vector<Action*>& steps);

  std::map<Key, Entry> queue_;
  std::unique_ptr<Current> current_;  // an entry halted part-way
  Tick now_ = 0;
  bool halted_ = false;
  bool ended_ = false;
  bool running_ = false;
};

}  // namespace platform
