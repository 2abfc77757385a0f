#pragma once
// A container of scheduled activity: schedules and other containers are
// activated inside it, each taking the container's next activation number, and
// all of them share one clock. A container activated with no parent is the top
// level and owns the engine.
//
//   model.activateIn(&observer);       // activity 2 of the observer
//   schedule->activateIn(model);       // activity 1 of the model
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Activity.h"
#include "platform/Engine.h"
#include "platform/Object.h"

namespace platform {

class Container : public Object {
 public:
  std::string_view className() const override { return "Container"; }

  // Activates this container inside `parent`, or at top level when null.
  // Returns the container's activity; a container is activated once.
  virtual Activity* activateIn(Container* parent);

  Activity* getActivity() const { return activity_.get(); }
  Engine& getEngine() const { return activity_->getEngine(); }
  // The path that the next activity activated inside this container takes.
  ActivationPath nextActivationPath();

 private:
  std::unique_ptr<Engine> ownEngine_;  // top level only
  std::unique_ptr<Activity> activity_;
  uint32_t activations_ = 0;
};

}  // namespace platform
