#pragma once
// One unit of scheduled work: an operation sent to one object (with at most
// one argument fixed when the action is built), or an operation without
// arguments sent to every member of a list, visiting the list as it stands
// when the action starts.
//
//   auto step = platform::sendTo(&space, &FinSpace::stepRFin);
//   auto shuffle = platform::sendTo(&shuffler, &Shuffler::shuffleList<Femagent>, &females);
//   auto walk = platform::sendToEach(&females, &Femagent::stepfem);
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/List.h"
#include "platform/Object.h"

namespace platform {

class Action : public Object {
 public:
  std::string_view className() const override { return "Action"; }
  virtual void perform() = 0;
};

namespace detail {
class CallAction final : public Action {
 public:
  explicit CallAction(std::function<void()> call) : call_(std::move(call)) {}
  void perform() override { call_(); }

 private:
  std::function<void()> call_;
};
}  // namespace detail

template <class T, class R>
std::unique_ptr<Action> sendTo(T* receiver, R (T::*operation)()) {
  return std::make_unique<detail::CallAction>([receiver, operation] { (receiver->*operation)(); });
}

template <class T, class R, class P, class A>
std::unique_ptr<Action> sendTo(T* receiver, R (T::*operation)(P), A argument) {
  return std::make_unique<detail::CallAction>(
      [receiver, operation, argument] { (receiver->*operation)(argument); });
}

template <class T, class R>
std::unique_ptr<Action> sendToEach(const List<T>* list, R (T::*operation)()) {
  return std::make_unique<detail::CallAction>(
      [list, operation] { list->forEach([operation](T* member) { (member->*operation)(); }); });
}

// The same visit, with a look-ahead for the memory: while member i is
// visited, member i + 2d is fetched toward the cache and member i + d is sent
// `prepare`, which must change nothing that a visit sees (a prefetch of what
// that member's operation will touch). The visits are those of the plain
// sendToEach, in the same order.
template <class T, class R>
std::unique_ptr<Action> sendToEach(const List<T>* list, R (T::*operation)(), void (T::*prepare)() const,
                                   size_t distance = 16) {
  return std::make_unique<detail::CallAction>([list, operation, prepare, distance] {
    const size_t count = list->getCount();
    for (size_t i = 0; i < count; ++i) {
      if (i + 2 * distance < count) __builtin_prefetch(list->atOffset(i + 2 * distance));
      if (i + distance < count) (list->atOffset(i + distance)->*prepare)();
      (list->atOffset(i)->*operation)();
    }
  });
}

// An action built from any callable, for the platform's own bookkeeping.
inline std::unique_ptr<Action> callback(std::function<void()> call) {
  return std::make_unique<detail::CallAction>(std::move(call));
}

}  // namespace platform
