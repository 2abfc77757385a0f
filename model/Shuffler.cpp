/*
 * Holds the shuffler's creation, its shuffle of untyped lists and its window operations.
 * setUniformRandom gives the source once, createEnd checks that it is there, and the shuffles then
 * draw from it.
 */
#include "model/Shuffler.h"

#include "model/Femagent.h"
#include "model/Menagent.h"
#include "platform/Errors.h"

namespace model {
namespace {

// From a window the source of a completed shuffler is refused with a warning:
// a user's call must not end the run.
Shuffler* setUniformRandomFromWindow(Shuffler& shuffler, platform::IntegerDraw* draw) {
  if (shuffler.getUniformRandom() != nullptr) {
    platform::raiseWarning(platform::kInvalidArgument,
                           "You can only set the random number\ngenerator of the shuffler at creation time\n");
    return &shuffler;
  }
  return shuffler.setUniformRandom(draw);
}

}  // namespace

Shuffler::Shuffler() { platform::registerProbesOnce<Shuffler>(); }

Shuffler* Shuffler::setUniformRandom(platform::IntegerDraw* draw) {
  // A null draw is accepted and leaves the source unset, so createEnd still refuses and a later
  // call can set it.
  if (uniformRandom != nullptr) {
    platform::raiseError(platform::kInvalidArgument,
                         "You can only set the random number\ngenerator of the shuffler at creation time\n");
  }
  uniformRandom = draw;
  return this;
}

Shuffler* Shuffler::createEnd() {
  if (uniformRandom == nullptr) {
    platform::raiseError(platform::kInvalidCombination, "shuffler was created without a random\nnumber generator.\n");
  }
  return this;
}

Shuffler* Shuffler::shuffleList(platform::ListBase* list) {
  if (list == nullptr) return this;
  // The first function is empty, so no member is asked for ahead; draws and swaps match those of
  // the typed form.
  return shuffle(list->getCount(), [](size_t) {}, [list](size_t k, size_t i) { list->swapMembers(k, i); });
}

void Shuffler::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("Shuffler")) return;
  platform::ClassProbeBuilder<Shuffler> c("Shuffler", "Object");
  c.field("uniformRandom", &Shuffler::uniformRandom);
  // The window's setter stands in for the raising one, and the cast picks the untyped overload of
  // shuffleList.
  c.operation("setUniformRandom:", &setUniformRandomFromWindow)
      .operation("createEnd", &Shuffler::createEnd)
      .operation("shuffleList:", static_cast<Shuffler* (Shuffler::*)(platform::ListBase*)>(&Shuffler::shuffleList));
  registry.add(c.build());
}

}  // namespace model
