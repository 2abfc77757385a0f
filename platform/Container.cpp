/*
 * Gives a container its activity: at top level on an engine of its own with an empty path,
 * otherwise on the parent's engine under the parent's next path, so a parent must be activated
 * first.
 */
#include "platform/Container.h"

#include "platform/Errors.h"

namespace platform {

Activity* Container::activateIn(Container* parent) {
  if (activity_) raiseError(kInvalidArgument, "A container can be activated only once\n");
  if (parent == nullptr) {
    ownEngine_ = std::make_unique<Engine>();
    activity_ = std::make_unique<Activity>(*ownEngine_, ActivationPath{});
  } else {
    if (!parent->getActivity()) raiseError(kInvalidArgument, "Activation inside a container that is not active\n");
    activity_ = std::make_unique<Activity>(parent->getEngine(), parent->nextActivationPath());
  }
  return activity_.get();
}

ActivationPath Container::nextActivationPath() {
  ActivationPath path = activity_->getPath();
  // Counts from 1: the second activation under path {1} gets {1, 2}.
  path.push_back(++activations_);
  return path;
}

}  // namespace platform
