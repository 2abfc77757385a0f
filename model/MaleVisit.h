#pragma once
// The visit of the male list that a world larger than the caches takes:
// stepmen sent to every member, with the same result as a plain visit.
//
// A male's step reads the field at his own cell and writes only his own
// menFin, and no male's step reads what another's writes (the field does not
// change while the males step), so the order of the steps cannot show in the
// result: the list is cut into parts that the field update's threads take,
// each part visited first to last. Every visit asks the memory a few members
// ahead for their objects and their field values.
//
//   auto visit = std::make_unique<MaleVisit>(males);
//   visit->perform();   // once a tick, after the shuffle of the list
//
// The list must not change while perform runs.
#include <cstddef>
#include <string_view>

#include "model/Menagent.h"
#include "platform/Action.h"
#include "platform/List.h"

namespace model {

class MaleVisit final : public platform::Action {
 public:
  explicit MaleVisit(const platform::List<Menagent>* males) : males_(males) {}
  std::string_view className() const override { return "MaleVisit"; }
  void perform() override;

  // How far ahead of a member a visit asks the memory.
  static constexpr size_t kAhead = 16;
  // Members a part takes at the least.
  static constexpr size_t kMembersPerPart = 4096;

 private:
  void stepMembers(size_t first, size_t end) const;

  const platform::List<Menagent>* males_;
};

}  // namespace model
