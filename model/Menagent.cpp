#include "model/Menagent.h"

#include <atomic>

#include "model/FinSpace.h"

namespace model {

Menagent::Menagent() { platform::registerProbesOnce<Menagent>(); }

Menagent* Menagent::stepmen() {
  // One atomic store (a plain store on this machine): the visit of a large
  // male list steps its parts on several threads, and a male who is twice in
  // the list may be stepped by two at once, both storing the same value.
  std::atomic_ref<FinValue>(menFin).store(finSpace->getFinAtXY(x, y), std::memory_order_relaxed);
  return this;
}

void Menagent::prepareStep() const {
  // His coordinates are wrapped: only the field space's add operation writes them.
  if (finSpace != nullptr) finSpace->prefetchMaleStep(x, y);
}

Menagent* Menagent::drawSelfOn(platform::Raster* raster) {
  if (raster != nullptr) raster->drawPointXYColor(x, y, kColour);
  return this;
}

void Menagent::registerProbes(platform::ProbeRegistry& registry) {
  if (registry.has("Menagent")) return;
  platform::ClassProbeBuilder<Menagent> c("Menagent", "Agent");
  c.field("menFin", &Menagent::menFin)
      .field("menGam", &Menagent::menGam, [](Menagent& m, double value) { m.setMenGam(value); })
      .field("x", &Menagent::x)
      .field("y", &Menagent::y)
      .cell(&Menagent::x, &Menagent::y);
  c.operation("stepmen", &Menagent::stepmen)
      .operation("getMenFin", &Menagent::getMenFin)
      .operation("setMenFin:", &Menagent::setMenFin)
      .operation("getMenGam", &Menagent::getMenGam)
      .operation("setMenGam:", &Menagent::setMenGam)
      .operation("drawSelfOn:", &Menagent::drawSelfOn);
  registry.add(c.build());
}

}  // namespace model
