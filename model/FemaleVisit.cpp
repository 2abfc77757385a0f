#include "model/FemaleVisit.h"

#include <algorithm>

#include "model/FinSpace.h"

namespace model {

void FemaleVisit::noteClasses(const FinSpace* space, size_t first, size_t end) {
  const platform::List<Femagent>& list = *females_;
  auto sides = [&](size_t i) {
    const Femagent* f = list.atOffset(i);
    if (f->getFinSpace() == space) space->prefetchFemaleSides(f->getX(), f->getY());
  };
  for (size_t i = first; i < std::min(end, first + kAhead); ++i) __builtin_prefetch(list.atOffset(i));
  for (size_t i = first; i < end; ++i) {
    if (i + 2 * kAhead < end) __builtin_prefetch(list.atOffset(i + 2 * kAhead));
    if (i + kAhead < end) sides(i + kAhead);
    const Femagent* f = list.atOffset(i);
    noted_[i] = f->getFinSpace() != space ? Noted{0, 0, 0}
                                          : Noted{f->getX(), f->getY(), f->directionClassHere()};
  }
}

void FemaleVisit::perform() {
  const platform::List<Femagent>& list = *females_;
  const size_t count = list.getCount();
  if (count == 0) return;
  noted_.resize(count);
  const FinSpace* space = list.atOffset(0)->getFinSpace();
  if (space == nullptr) {
    for (size_t i = 0; i < count; ++i) list.atOffset(i)->stepfem();
    return;
  }
  space->runSpans(count, kMembersPerPart, [&](size_t first, size_t end) { noteClasses(space, first, end); });

  // Her own cell, which a move clears, her target and her table entry. Her
  // table entry is read from her object, which thereby comes to the cache
  // before her step.
  auto cells = [&](size_t i) {
    const Noted& n = noted_[i];
    if (n.cel == 0) return;
    space->prefetchFemaleCell(n.x, n.y);
    space->prefetchFemaleEntry(list.atOffset(i));
    if (n.cel == 5) {
      // The target is still to be drawn: the rows above and below.
      space->prefetchFemaleCell(n.x, space->ynorm(n.y - 1));
      space->prefetchFemaleCell(n.x, space->ynorm(n.y + 1));
      return;
    }
    int32_t newX = 0;
    int32_t newY = 0;
    Femagent::targetOf(*space, n.x, n.y, n.cel, newX, newY);
    space->prefetchFemaleCell(newX, newY);
  };
  for (size_t i = 0; i < std::min(count, kAhead); ++i) __builtin_prefetch(list.atOffset(i));
  for (size_t i = 0; i < std::min(count, kAhead / 2); ++i) cells(i);
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(list.atOffset(i + kAhead));
    if (i + kAhead / 2 < count) cells(i + kAhead / 2);
    Femagent* f = list.atOffset(i);
    const Noted& n = noted_[i];
    if (n.cel != 0 && n.x == f->getX() && n.y == f->getY())
      f->moveInClass(n.cel);
    else
      f->stepfem();
  }
}

}  // namespace model
