#include "model/Shuffler.h"

#include "model/Femagent.h"
#include "model/Menagent.h"
#include "platform/Errors.h"

namespace model {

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

void Shuffler::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("Shuffler")) return;
  platform::ClassProbeBuilder<Shuffler> c("Shuffler", "Object");
  c.field("uniformRandom", &Shuffler::uniformRandom);
  // A window hands over objects only, and no list is one: "shuffleList:"
  // called from a window is refused for want of its argument.
  c.operation("setUniformRandom:", &Shuffler::setUniformRandom)
      .operation("createEnd", &Shuffler::createEnd)
      .operation("shuffleList:", &Shuffler::shuffleList<Menagent>);
  registry.add(c.build());
}

}  // namespace model
