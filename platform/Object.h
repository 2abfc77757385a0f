#pragma once
// The root of every object the user can see in a probe window: it knows the
// name of its class, which the probe registry uses to find the class's fields
// and operations and which object-valued entries show.
#include <string_view>

namespace platform {

class Object {
 public:
  virtual ~Object() = default;
  // The name of the object's own (most derived) class, as registered.
  virtual std::string_view className() const { return "Object"; }
};

}  // namespace platform
