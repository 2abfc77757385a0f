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

Shuffler::Shuffler() { registerProbes(platform::probeRegistry()); }

Shuffler* Shuffler::setUniformRandom(platform::IntegerDraw* draw) {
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
  if (uniformRandom == nullptr) createEnd();
  const size_t count = list->getCount();
  if (count <= 1) return this;
  for (size_t i = count - 1; i >= 1; --i)
    list->swapMembers(static_cast<size_t>(uniformRandom->draw(0, static_cast<int32_t>(i))), i);
  return this;
}

void Shuffler::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("Shuffler")) return;
  platform::ClassProbeBuilder<Shuffler> c("Shuffler", "Object");
  c.field("uniformRandom", &Shuffler::uniformRandom);
  c.operation("setUniformRandom:", &setUniformRandomFromWindow)
      .operation("createEnd", &Shuffler::createEnd)
      .operation("shuffleList:", static_cast<Shuffler* (Shuffler::*)(platform::ListBase*)>(&Shuffler::shuffleList));
  registry.add(c.build());
}

}  // namespace model
