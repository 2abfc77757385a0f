#pragma once
// The handle of an activated container: the run-loop operations on the clock
// it shares with its parent. Only the top-level activity is run by the run
// loop; a nested one answers the same clock.
#include <string_view>

#include "platform/Engine.h"
#include "platform/Object.h"

namespace platform {

class Activity : public Object {
 public:
  std::string_view className() const override { return "Activity"; }

  Activity(Engine& engine, ActivationPath path) : engine_(&engine), path_(std::move(path)) {}

  // Runs until halted or ended (or nothing is left to run).
  void run() { engine_->run(); }
  // Halt / end after the action now running.
  void halt() { engine_->halt(); }
  void end() { engine_->end(); }
  // Runs everything due before `tick`.
  void advanceUntil(Tick tick) { engine_->advanceUntil(tick); }
  Tick getCurrentTime() const { return engine_->getCurrentTime(); }
  bool isEnded() const { return engine_->isEnded(); }
  const ActivationPath& getPath() const { return path_; }
  Engine& getEngine() const { return *engine_; }

 private:
  Engine* engine_;
  ActivationPath path_;
};

}  // namespace platform
