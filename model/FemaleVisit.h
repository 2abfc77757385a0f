#pragma once
// The visit of the female list that a world larger than the caches takes:
// stepfem sent to every member, first to last, the moves made one after
// another as in a plain visit, with less waiting on memory.
//
// It works in two rounds. The first works out every member's direction class
// (directionClassHere) and notes it with the cell it was worked out for; it
// only reads the field and the females' cells, so it is split over the field
// update's threads. The second is the visit itself: each female steps in the
// noted class (moveInClass), with the draw for class 5 and the occupancy test
// made then, in visiting order. The field does not change during the visit,
// so the noted class is the one her own step would work out, as long as she
// is still on the noted cell; a female that is not (one that is twice in the
// list and has moved since) steps as a plain visit steps her. Every move,
// every draw and their order are those of the plain visit.
//
// Both rounds ask the memory ahead for what the members a few places further
// will read: in the second that is only their own and target cells in the
// occupancy map and the female grid, and their table entry in that grid.
//
//   auto visit = std::make_unique<FemaleVisit>(females);
//   visit->perform();   // once a tick, after the shuffle of the list
//
// Single-threaded apart from the first round's parts; the list must not
// change while perform runs.
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/Femagent.h"
#include "platform/Action.h"
#include "platform/List.h"

namespace model {

class FemaleVisit final : public platform::Action {
 public:
  explicit FemaleVisit(const platform::List<Femagent>* females) : females_(females) {}
  std::string_view className() const override { return "FemaleVisit"; }
  void perform() override;

  // How far ahead of a member each round asks the memory.
  static constexpr size_t kAhead = 16;
  // Members a part of the first round takes at the least.
  static constexpr size_t kMembersPerPart = 4096;

 private:
  // A member's class and the cell it holds for; cel 0: none noted (a female
  // of another space than the first member's).
  struct Noted {
    int32_t x;
    int32_t y;
    int32_t cel;
  };
  void noteClasses(const FinSpace* space, size_t first, size_t end);

  const platform::List<Femagent>* females_;
  std::vector<Noted> noted_;
};

}  // namespace model
