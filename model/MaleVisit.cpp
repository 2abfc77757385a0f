/*
 * Steps the males in spans through a two-stage prefetch: a male's object has to arrive before his
 * coordinates can tell which field cell to ask for.
 */
#include "model/MaleVisit.h"

#include <algorithm>

#include "model/FinSpace.h"

namespace model {

void MaleVisit::stepMembers(size_t first, size_t end) const {
  const platform::List<Menagent>& list = *males_;
  for (size_t i = first; i < std::min(end, first + 2 * kAhead); ++i) __builtin_prefetch(list.atOffset(i));
  for (size_t i = first; i < std::min(end, first + kAhead); ++i) list.atOffset(i)->prepareStep();
  for (size_t i = first; i < end; ++i) {
    // With first = 0 and a long span, i = 0 asks for object 32 and male 16's field cell; the loops
    // above covered objects 0 to 31 and cells 0 to 15.
    if (i + 2 * kAhead < end) __builtin_prefetch(list.atOffset(i + 2 * kAhead));
    if (i + kAhead < end) list.atOffset(i + kAhead)->prepareStep();
    list.atOffset(i)->stepmen();
  }
}

void MaleVisit::perform() {
  const size_t count = males_->getCount();
  if (count == 0) return;
  const FinSpace* space = males_->atOffset(0)->getFinSpace();
  if (space == nullptr) {
    stepMembers(0, count);
    return;
  }
  space->runSpans(count, kMembersPerPart, [&](size_t first, size_t end) { stepMembers(first, end); });
}

}  // namespace model
