#pragma once
// An ordered group of actions, run in the order they were added. The engine
// runs the members one at a time, so a halt can fall between two of them.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Action.h"

namespace platform {

class ActionGroup final : public Action {
 public:
  std::string_view className() const override { return "ActionGroup"; }

  Action& add(std::unique_ptr<Action> action) {
    members_.push_back(std::move(action));
    return *members_.back();
  }
  size_t getCount() const { return members_.size(); }
  Action& atOffset(size_t offset) const { return *members_[offset]; }

  void perform() override {
    for (auto& member : members_) member->perform();
  }

 private:
  std::vector<std::unique_ptr<Action>> members_;
};

}  // namespace platform
