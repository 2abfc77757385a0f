#include "model/Menagent.h"

#include "model/FinSpace.h"

namespace model {

Menagent::Menagent() { registerProbes(platform::probeRegistry()); }

Menagent* Menagent::stepmen() {
  menFin = finSpace->getFinAtXY(x, y);
  return this;
}

void Menagent::prepareStep() const {
  if (finSpace != nullptr) finSpace->prefetchMaleStep(finSpace->xnorm(x), finSpace->ynorm(y));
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
      .field("y", &Menagent::y);
  c.operation("stepmen", &Menagent::stepmen)
      .operation("getMenFin", &Menagent::getMenFin)
      .operation("setMenFin:", &Menagent::setMenFin)
      .operation("getMenGam", &Menagent::getMenGam)
      .operation("setMenGam:", &Menagent::setMenGam)
      .operation("drawSelfOn:", &Menagent::drawSelfOn);
  registry.add(c.build());
}

}  // namespace model
